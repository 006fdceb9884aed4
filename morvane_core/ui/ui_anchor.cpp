// Keeps the screens library non-empty while it has no screens of its own.
namespace morvane::ui {
int uiLibraryAnchor = 0;
}
