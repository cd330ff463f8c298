// Key files: line-oriented text in sections ("[name]") with key=value entries, held whole in
// memory, looked up by section and key, and written back with every line in its place.
// Files are Windows-1252 with CR LF; the object holds UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalviro {

class CKeyFile {
 public:
  explicit CKeyFile(int growStep = 4) : growStep_(growStep > 0 ? growStep : 4) {}
  virtual ~CKeyFile();
  CKeyFile(const CKeyFile&) = delete;
  CKeyFile& operator=(const CKeyFile&) = delete;

  // Reads the file. With create a missing file is an empty key file at that path. False when
  // it can be neither read nor created.
  bool Open(const std::string& path, bool writeBackOnClose, bool create, bool ignoreCase,
            bool makeBackup);
  // Starts an empty key file for path without reading what is there; the next Write
  // replaces the file.
  void Create(const std::string& path, bool ignoreCase);

  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& def) const;
  int32_t GetInt(const std::string& section, const std::string& key, int32_t def) const;
  int32_t GetLong(const std::string& section, const std::string& key, int32_t def) const;
  // Sets an entry, creating section and key as needed. A value holding ';' is stored with a
  // ';' added at its end, so the comment rule of GetString gives it back whole; CR and LF in
  // a value become blanks (a value is one line).
  void SetString(const std::string& section, const std::string& key, const std::string& value);
  void SetInt(const std::string& section, const std::string& key, int32_t value);

  static constexpr const char* kError = "%ERROR%";
  // Writes the file when modified: "" when nothing was modified or without a backup,
  // "%ERROR%" when it cannot be written (the file on disk is then unchanged), else the
  // backup's name.
  std::string Write(bool backup);

  const std::string& path() const { return path_; }
  bool modified() const { return modified_; }

 private:
  struct Section {
    std::string name;                 // recorded name
    bool named = false;               // recorded when its first entry was read or it was made
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Folded key -> index of its last entry, so a file with many keys is not read in
    // quadratic time.
    std::unordered_map<std::string, int> lastKey;
  };
  // The text lookups compare: lower-cased (ASCII) when case is ignored.
  std::string Fold(const std::string& text) const;
  void AddEntry(Section& s, std::string key, std::string value);
  void MarkNamed(size_t index);
  int FindSection(const std::string& name) const;
  int FindKeyIndex(int section, const std::string& key) const;
  int CompareText(const std::string& a, const std::string& b) const;
  std::string MakeBackupName() const;
  void Clear();

  int growStep_;
  std::vector<Section> sections_;   // section 0 holds the lines before the first header
  std::unordered_map<std::string, int> firstSection_;  // folded name -> first named section
  bool ignoreCase_ = true;
  bool writeBackOnClose_ = false;
  std::string backupName_;
  std::string path_;
  bool makeBackup_ = false;
  bool modified_ = false;
  bool readOnly_ = false;
};

} // namespace kalviro
