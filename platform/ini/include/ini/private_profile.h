// Private-profile (INI) files with the semantics of the Windows ANSI calls.
//
// Format: "[section]" headers and "key=value" lines. Section and key names are compared without
// regard to case (ASCII and the Windows-1252 letters) after trimming blanks; the first matching
// section, and inside it the first matching key, wins. Values are trimmed, and one pair of matching
// single or double quotes around a value is dropped. Lines starting with ';' are comments. Files are
// read with LF or CRLF line ends and always written with CRLF. Values are bytes: no encoding
// conversion takes place.
//
// Every call reads the file afresh (there is no cache); every successful write replaces the file
// atomically (a temporary file in the same folder, then rename), keeping all lines it did not change,
// comments included. A missing or unreadable file reads as empty, so the defaults are returned; a
// write creates a missing file but refuses to touch a file that exists and cannot be read, or that
// is read-only (no write permission), as Windows refuses a file with the read-only attribute.
// A bare file name is relative to the working directory.
#pragma once

#include <cstdint>
#include <memory>

namespace ini {

// Reads an integer: leading blanks, an optional sign, then decimal digits up to the first other
// character, wrapping modulo 2^32 as Windows does. A missing key or an empty value gives
// `defaultValue`; a value without digits gives 0. The result is the bit pattern of the signed
// number (cast to int32_t to read negative values).
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* path);

// Reads a value into buffer[size] and returns the number of bytes stored before the terminator.
// - section and key given: the value, or `defaultValue` (trailing blanks removed; null reads as "")
//   when the key is missing. A value that does not fit is cut to size - 1 bytes plus the terminator
//   and size - 1 is returned.
// - key null: the key names of the section; section null: the section names. Each name is followed
//   by a terminator and the list by one more; the result counts the names' terminators but not the
//   last one. A list that does not fit is cut and closed with two terminators, returning size - 2.
// A size of 0 (or a null buffer) stores nothing and returns 0.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* path);

// Writes one value; returns non-zero on success, 0 on failure.
// - value null: deletes the key (success also when it was absent).
// - key null: deletes the whole section (its first occurrence, header and lines).
// - section, key and value all null: flushes (nothing to do without a cache) and returns 0, as
//   Windows does.
// An existing key keeps its place and spelling; a new key goes after the last non-blank line of the
// section; a new section is added at the end of the file.
// Refused (0, file unchanged): a null section or path, names or values containing CR or LF, an empty
// key, a key containing '=' or starting with '[' or ';', a section name containing ']'.
int32_t WritePrivateProfileString(const char* section, const char* key, const char* value,
                                  const char* path);

// Replaces the contents of a section with `keyList`: "key=value" entries, each terminated by a NUL,
// the list closed by one more NUL. Entries without '=' are skipped. An empty list leaves the section
// header with no lines (creating it when missing); a null list deletes the section. Comments and
// other lines inside the replaced section go; blank lines that separate it from the next stay.
// Returns non-zero on success; an entry that could not be written back (see
// WritePrivateProfileString) refuses the whole call.
int32_t WritePrivateProfileSection(const char* section, const char* keyList, const char* path);

// Many writes to one file made as one: the file is read once, each write changes the text in
// memory as the call of the same name would change the file, and Commit replaces the file once,
// atomically. When any write was refused, or the file cannot be read or is read-only, Commit
// writes nothing and returns false, so the file is either all old or all new.
class ProfileEdit {
 public:
  explicit ProfileEdit(const char* path);
  ~ProfileEdit();
  ProfileEdit(const ProfileEdit&) = delete;
  ProfileEdit& operator=(const ProfileEdit&) = delete;

  // The results of WritePrivateProfileString and WritePrivateProfileSection.
  int32_t WriteString(const char* section, const char* key, const char* value);
  int32_t WriteSection(const char* section, const char* keyList);
  bool Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ini
