// The program's dialog for choosing trace files: a file chooser with the position of the
// added files in the project (module, location, fibre), a text describing the trace whose
// name is in the file-name box, and thumbnails of every trace of the current folder drawn
// from their samples.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <ondrix.h>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace kalviro {

class CProject;

class CSorFileDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr int32_t kMaxSamples = 256000;
  using Thumbnail = std::array<uint8_t, 64 * 8>;  // 64 rows of 8 bytes, bit 7 leftmost

  CSorFileDlg(bool open, const std::string& defaultExt, const std::string& fileName,
              uint32_t flags, const std::string& filter, QWidget* parent, bool positionLocked);
  ~CSorFileDlg() override;

  // Runs the dialog with the shared preview trace; IDOK when a file (or a thumbnail) was
  // accepted.
  int DoModal();
  std::vector<std::string> GetPathNames() const { return result_; }
  std::string GetPathName() const { return result_.empty() ? std::string() : result_.front(); }

  // Set before DoModal, read after it.
  int32_t limitTo40 = 0;
  int32_t helpContext = 0;
  CProject* project = nullptr;
  int16_t moduleKind = 4;
  std::string location;
  int32_t fibre = 0;
  bool positionLocked = false;
  std::string initialDir;
  std::string title;

  // The preview of one trace file through the shared handle: false (empty text, no samples)
  // when it cannot be loaded.
  bool LoadPreview(const std::string& path);
  const std::string& PreviewText() const { return previewText_; }
  static int32_t SampleCount();
  // The thumbnail of samples: points only, higher values higher up.
  static Thumbnail DrawThumbnail(const uint16_t* samples, int32_t count);
  // "%d ns  ", or whole microseconds from 1000 ns on.
  static std::string PulseWidthText(int32_t ns);

  // What the user does, for the controls and for tests.
  std::string Folder() const { return folder_; }
  void SetFolder(const std::string& folder);   // the folder changed
  void SetTypeIndex(int index);                // 0-based entry of the file-type list
  void SetFileName(const std::string& name);   // typed into the file-name box
  void SetShowPreview(bool on);                // the show-preview check box clicked
  void AcceptThumbnail(int row);
  QListWidget* Thumbnails() const { return thumbs_; }
  QListWidget* Files() const { return files_; }
  bool Accepted() const { return accepted_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnFolderChange();
  void OnFileNameChange();
  void OnDestroy();
  void FillFileList();
  std::vector<std::string> Patterns() const;
  std::string FullPath(const std::string& name) const;
  void ThumbnailChanged();

  bool open_;
  std::string defaultExt_, fileName_, filter_;
  uint32_t flags_;
  std::vector<std::pair<std::string, std::string>> types_;  // text, patterns ("*.sor;*.trc")
  int filterIndex_ = 1;
  std::string folder_;
  std::vector<std::string> result_;
  std::vector<uint16_t> samples_;
  std::string previewText_;
  bool accepted_ = false;
  bool showPreview_ = false;
  bool syncing_ = false;

  QLineEdit *folderEdit_ = nullptr, *nameEdit_ = nullptr;
  QComboBox *types_Combo_ = nullptr, *module_ = nullptr, *location_ = nullptr, *fibre_ = nullptr;
  QListWidget *files_ = nullptr, *thumbs_ = nullptr;
  QPlainTextEdit* preview_ = nullptr;
  QCheckBox *showPreviewCheck_ = nullptr, *limitCheck_ = nullptr;
};

} // namespace kalviro
