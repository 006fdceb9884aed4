# Translation tables, fonts and icons are compiled into the application as Qt resources. Fonts and icons
# are placed by tools/setup and are not in git; a missing file just leaves that resource out.
function(larkmoor_add_resources target name)
    file(GLOB files RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${ARGN})
    if(files)
        qt_add_resources(${target} ${name} PREFIX "/" BASE ${CMAKE_SOURCE_DIR} FILES ${files})
    endif()
endfunction()

# The core's: the translation tables (Qt's own texts among them) and the interface fonts, which the printed documents use as well.
function(larkmoor_add_core_resources target)
    larkmoor_add_resources(${target} larkmoor_core_assets
        ${CMAKE_SOURCE_DIR}/assets/l10n/*.json ${CMAKE_SOURCE_DIR}/assets/l10n/qt/*.json
        ${CMAKE_SOURCE_DIR}/morvane_core/fonts/*.ttf)
endfunction()

# The records engine's: the fallback fonts of printed documents.
function(larkmoor_add_records_resources target)
    larkmoor_add_resources(${target} larkmoor_records_assets ${CMAKE_SOURCE_DIR}/morvane_records/fonts/*.ttf)
endfunction()

function(larkmoor_add_ui_resources target)
    larkmoor_add_resources(${target} larkmoor_ui_assets ${CMAKE_SOURCE_DIR}/assets/icons/*.svg)
endfunction()
