# Translation tables, fonts and icons are compiled into the application as Qt resources. Fonts and icons
# are placed by tools/setup and are not in git; a missing file just leaves that resource out.
function(larkmoor_add_logic_resources target)
    file(GLOB L10N RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/l10n/*.json)
    file(GLOB FONTS RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/morvane_core/fonts/*.ttf ${CMAKE_SOURCE_DIR}/morvane_records/fonts/*.ttf)
    set(files ${L10N} ${FONTS})
    if(files)
        qt_add_resources(${target} larkmoor_logic_assets PREFIX "/" BASE ${CMAKE_SOURCE_DIR}
            FILES ${files})
    endif()
endfunction()

function(larkmoor_add_ui_resources target)
    file(GLOB ICONS RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/icons/*.svg)
    if(ICONS)
        qt_add_resources(${target} larkmoor_ui_assets PREFIX "/" BASE ${CMAKE_SOURCE_DIR} FILES ${ICONS})
    endif()
endfunction()
