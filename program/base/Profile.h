// The program's settings store (what the registry holds for a Windows program): an INI file
// through QSettings, with the registry's rules. Section and key names are compared without
// regard to case; "\" and "/" inside a section name are ordinary characters ("Modules\OTDR"
// is one section); numbers kept as text are read as atoi/atof would read them; binary
// values are kept as bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace kalviro {

class Profile {
 public:
  // The store of the program: "OTDR Kalviro III+.ini" in the folder given by SetFolder, or
  // in the user's configuration folder under "Orvanta Technologies".
  static Profile& App();
  // Points the program's store at another folder (tests use a temporary one). Takes effect
  // for every later access through App().
  static void SetFolder(const std::string& folder);

  explicit Profile(const std::string& iniPath);
  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& def = std::string()) const;
  // The stored text read as atoi does (leading blanks, sign, digits); the default when the
  // value is missing.
  int32_t GetInt(const std::string& section, const std::string& key, int32_t def) const;
  double GetDouble(const std::string& section, const std::string& key, double def) const;
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                const std::string& key) const;

  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInt(const std::string& section, const std::string& key, int32_t value);
  bool WriteBinary(const std::string& section, const std::string& key,
                   const std::vector<uint8_t>& bytes);

  // Writes pending changes to the file; false when the file cannot be written.
  bool Flush();
  const std::string& path() const { return path_; }

 private:
  std::string FindGroup(const std::string& section) const;
  std::string FindKey(const std::string& group, const std::string& key) const;
  std::string path_;
  std::unique_ptr<QSettings> settings_;
};

} // namespace kalviro
