// What the file-copy dialogs, the copy engine and the copy trees share: their texts and limits,
// DOS-style instrument names, the storage-device names and codes, the splitting of catalogue
// texts, the test that keeps instrument names inside the chosen local folder, the program's own
// current local folder (the dialogs never change the process's working folder), and a message box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kalviro {

// Texts of the copy engine and the file transfer dialog.
enum : int {
  IDS_NEWER_FIRMWARE = 417,
  IDS_DELETE_TITLE_LOCAL = 487,
  IDS_DELETE_TITLE_REMOTE = 488,
  IDS_DELETE_MANY = 489,
  IDS_DELETE_FILE = 490,
  IDS_CANNOT_REMOVE = 491,
  IDS_DELETING = 492,
  IDS_ON_REMOTE = 493,
  IDS_NO_CATALOGUE = 494,
  IDS_CATALOGUE_INCOMPLETE = 495,
  IDS_NO_DEVICE_INFO = 496,
  IDS_TO_REMOTE = 497,
  IDS_TO_LOCAL = 498,
  IDS_FILES_TO_TRANSFER = 513,
  IDS_CANCELLED_BY_USER = 514,
  IDS_FILES_TRANSFERRED = 515,
  IDS_CONFIRM_CANCEL = 516,
  IDS_OVERWRITE = 517,
  IDS_SENDING = 518,
  IDS_NOT_RECEIVING = 519,
  IDS_TRANSFER_FAILED = 520,
  IDS_LOCAL_NOT_OPENED = 521,
  IDS_TOO_LARGE = 522,
  IDS_TRANSFER_CANCELLED = 523,
  IDS_CONNECTED_COM = 524,
  IDS_LOW_SPACE = 525,
  IDS_ASK_FOR_SPACE = 526,
  IDS_NOT_SENDING = 527,
  IDS_LOCAL = 528,
  IDS_REMOTE = 529,
  IDS_CREATING_FOLDER = 535,
  IDS_NO_MEMORY = 536,
  IDS_FOLDER_NOT_CREATED = 537,
  IDS_FOLDER_NOT_ENTERED = 538,
  IDS_LOCAL_FOLDER_UNREADABLE = 539,
  IDS_UNSAFE_NAME = 63400,
};

// An instrument folder that could not be entered, followed by its path.
constexpr const char* kFolderRefused = "O instrumento recusou a pasta\n";

// Selected entries a copy takes at most.
constexpr int kMaxSelection = 4096;
// Pending instrument errors read away before a copy: at most this many.
constexpr int kErrorDrainRounds = 16;

// Catalogue buffers: a catalogue of at most kCatalogueBytes - 1 characters is read whole.
constexpr uint32_t kCatalogueBytes = 32600;
constexpr uint32_t kDeviceListBytes = 256;
constexpr size_t kMaxCatalogueLine = 255;

// An 8.3 name: - space * ? + = [ ] become '_' in the base, a base over 8 characters is cut to
// six plus "_n" (with usedNames: the first n whose name is not used yet, which is then added;
// without: "_1"), an extension over 3 characters becomes its first character and "_1".
// False for an empty name.
bool MakeShortFileName(const std::string& name, std::string& out,
                       std::vector<std::string>* usedNames);

// Whether a name the instrument gave may become a file or folder in a local folder: not
// empty, not "." or "..", no separator, no drive colon and no control character.
bool IsSafeLocalName(const std::string& name);

// Catalogue lines as the file transfer dialog splits them: reading starts at the second
// character when the first is a space or control character; a line feed ends a line, which
// loses its trailing blanks; a space or control character right after a line feed is
// skipped (a line feed too); text after the last line feed is not a line; lines keep at most
// 255 characters.
std::vector<std::string> SplitCatalogueLines(const std::string& text);

// Storage devices: tree names ("INTERNAL:") and codes ("FLAS"), compared without case; an
// unknown one gives "".
std::string DeviceCodeOfName(const std::string& name);
std::string DeviceNameOfCode(const std::string& code);
// The name the file transfer dialog's label shows for a code ("FLAS" -> "INTERNAL").
std::string DeviceLabelOfCode(const std::string& code);
// The code a device entry "[-X...-]" selects by its first letter.
std::string DeviceCodeOfEntry(const std::string& entry);

// Case-insensitive order of the sorted lists (ASCII letters folded).
bool LessNoCase(const std::string& a, const std::string& b);
bool EqualNoCase(const std::string& a, const std::string& b);
std::string Lower(std::string s);
std::string Upper(std::string s);

// The current local folder of both dialogs (absolute, no trailing '/' except the root).
// It starts as the process's working folder.
std::string LocalCurrentFolder();
// Makes a folder current: an absolute path, or one relative to the current folder ("..").
// False, with nothing changed, when it is not a folder.
bool SetLocalCurrentFolder(const std::string& path);
// A name inside the current local folder.
std::string LocalPathOf(const std::string& name);
// Joins a folder and a name with one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

// A listing of a local folder in the entry forms of the file lists: the root drive "[-/-]",
// folders "[NAME]" with "[..]" below the root, files by name (one without an extension gets
// a trailing "."); hidden (dot) entries are left out. Sorted without case.
enum : unsigned { kListDrives = 1, kListFolders = 2, kListFiles = 4 };
bool ListLocalFolder(const std::string& folder, unsigned kinds, std::vector<std::string>& out);

// A message box with a composed text; stringId names the text's base string for the record.
int AskUser(const std::string& text, unsigned type, int helpId = 0, int stringId = 0);

}  // namespace kalviro
