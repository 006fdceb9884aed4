/*
 * Checks what was built into brackwell.exe, which must lie in the test program's folder, without
 * running it. The icon and manifest cases load it as data through ProgramResources, which hands
 * out copies of resource bytes; the version case uses the system's version functions with a buffer
 * of its own. The last case reads the file as plain bytes and goes from the DOS header to the NT
 * headers. Icon and executable headers are copied out with memcpy after a size check, since the
 * raw bytes promise no alignment.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check.h"
#include "window_support.h"

namespace {

std::wstring programPath() { return support::programFolder() + L"brackwell.exe"; }

// The program loaded as data, for reading its resources back.
class ProgramResources {
public:
    ProgramResources()
        : module(LoadLibraryExW(programPath().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ProgramResources() {
        if (module) FreeLibrary(module);
    }
    explicit operator bool() const { return module != nullptr; }

    // The result is a copy, because the memory LockResource points to belongs to the module and
    // goes with it. A resource that is not there comes back as an empty string, so callers check
    // the size before reading.
    std::string bytes(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return data ? std::string(data, SizeofResource(module, found)) : std::string();
    }

private:
    HMODULE module;
};

#pragma pack(push, 2)
// Two-byte packing makes this 14 bytes, as the entries lie in the resource. With natural alignment
// the DWORD would round it up to 16, and the second entry would be read 2 bytes too late.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Needs four bytes from the offset on. The BYTE cast keeps a char above 127 from being
// sign-extended over the earlier bits; 00 00 01 00 gives 256.
DWORD bigEndian32(const std::string& bytes, size_t offset) {
    DWORD value = 0;
    for (size_t index = 0; index < 4; ++index)
        value = (value << 8) | BYTE(bytes[offset + index]);
    return value;
}

// Looks under one fixed language and code page only. An absent value gives "(missing)", so the
// comparison fails with readable text.
std::wstring versionString(const std::vector<BYTE>& info, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value) return L"(missing)";
    return static_cast<const wchar_t*>(value);
}

// Keeps only the low byte of each character, which is enough for the ASCII names and values
// compared here.
std::string narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

} // namespace

CHECK_CASE(programIconHasSevenImagesFrom16To256) {
    ProgramResources resources;
    REQUIRE(resources);
    const std::string group = resources.bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    REQUIRE(group.size() >= sizeof(IconGroupHeader));
    IconGroupHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    CHECK_EQ(header.type, WORD(1));
    REQUIRE(header.count == 7);
    REQUIRE(group.size() >= sizeof(IconGroupHeader) + 7 * sizeof(IconGroupEntry));

    std::vector<int> sizes;
    for (int index = 0; index < header.count; ++index) {
        IconGroupEntry entry;
        std::memcpy(&entry, group.data() + sizeof(IconGroupHeader) + index * sizeof(IconGroupEntry), sizeof(entry));
        // The width is one byte and cannot hold 256, so the icon format writes 0 for it.
        const int size = entry.width == 0 ? 256 : entry.width;
        sizes.push_back(size);
        const std::string image = resources.bytes(RT_ICON, MAKEINTRESOURCEW(entry.id));
        const std::string name = std::to_string(size) + " px";
        // Forty bytes cover both branches: a BITMAPINFOHEADER is 40 bytes long, and the PNG reads
        // end at byte 24.
        REQUIRE(image.size() >= 40);
        if (size == 256) {
            // Stored as PNG: the signature, then the header chunk's width and height.
            CHECK_EQ(name + (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 ? " PNG" : " not PNG"), name + " PNG");
            // The signature takes 8 bytes, the chunk's length 4 and its type 4, so the width
            // starts at 16 and the height at 20.
            CHECK_EQ(bigEndian32(image, 16), DWORD(256));
            CHECK_EQ(bigEndian32(image, 20), DWORD(256));
        } else {
            BITMAPINFOHEADER bitmap;
            std::memcpy(&bitmap, image.data(), sizeof(bitmap));
            CHECK_EQ(name + " " + std::to_string(bitmap.biBitCount) + " bit", name + " 32 bit");
            CHECK_EQ(bitmap.biWidth, LONG(size));
            CHECK_EQ(bitmap.biHeight, LONG(2 * size)); // the colour image and its mask
            CHECK_EQ(entry.bitCount, WORD(32));
        }
    }
    // The order of the images in the group does not matter, only that each size occurs exactly
    // once.
    std::sort(sizes.begin(), sizes.end());
    CHECK(sizes == (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

CHECK_CASE(programVersionNamesLarkmoor103) {
    const std::wstring path = programPath();
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    REQUIRE(size > 0);
    std::vector<BYTE> info(size);
    REQUIRE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    const std::pair<const wchar_t*, const char*> expected[] = {
        {L"FileVersion", "1.0.3+4"},
        {L"ProductVersion", "1.0.3+4"},
        {L"ProductName", "Larkmoor"},
        {L"FileDescription", "Larkmoor by morvane"},
        {L"CompanyName", "morvane"},
        {L"InternalName", "brackwell"},
        {L"OriginalFilename", "brackwell.exe"},
    };
    for (const auto& [name, value] : expected)
        CHECK_EQ(narrow(name) + " = " + narrow(versionString(info, name)), narrow(name) + " = " + value);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
    // MAKELONG takes the low word first: 1.0 is (0, 1) and 3.4 is (4, 3), the numeric form of the
    // text 1.0.3+4.
    CHECK_EQ(fixed->dwFileVersionMS, DWORD(MAKELONG(0, 1)));
    CHECK_EQ(fixed->dwFileVersionLS, DWORD(MAKELONG(4, 3)));
}

CHECK_CASE(programManifestAsksForInvokerRightsAndPerMonitorDpi) {
    ProgramResources resources;
    REQUIRE(resources);
    const std::string manifest = resources.bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    REQUIRE(!manifest.empty());
    for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) // Windows 10 and later
        CHECK_EQ(std::string(part) + (manifest.find(part) != std::string::npos ? " present" : " missing"),
                 std::string(part) + " present");
}

CHECK_CASE(programIsAWindowsGuiProgram) {
    // A console program would open a console window beside the window when started from the desktop.
    std::ifstream file(std::filesystem::path(programPath()), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    REQUIRE(image.size() > sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof(dos));
    // The NT headers start where the DOS header says, so the whole structure must fit in the file
    // before it is copied.
    REQUIRE(size_t(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64) <= image.size());
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof(nt));
    CHECK_EQ(nt.Signature, DWORD(IMAGE_NT_SIGNATURE));
    CHECK_EQ(nt.OptionalHeader.Subsystem, WORD(IMAGE_SUBSYSTEM_WINDOWS_GUI));
}
