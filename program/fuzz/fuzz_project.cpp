// libFuzzer target: a project file (.prv, either format) read from the process's fixed input
// file, through the format recognition, the key-file or binary reader and the loading of the
// trace files it names (looked for below the project's folder when moved).
//
// At start-up it writes seeds into the first corpus folder given: a project of this format
// with trace entries and custom folders, and an earlier-generation binary project.
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "model/Archive.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/KeyFile.h"
#include "base/TextFile.h"

using namespace kalviro;

namespace {

void WriteKeyFileSeed(const std::string& folder) {
  CProject p;
  p.SetDefaults();
  p.label = "Cabo";
  p.filePath = "/dados/cabo.prv";
  p.totalFibers = 12;
  p.fibersPerBundle = 6;
  p.info.StartTime = 1600000000;
  p.info.EndTime = 1600003600;
  p.info.ContactAddress = "Rua 1\r\nCentro";
  p.folderTables[kModuleOtdr].emplace("R1", kFolderTwoWay);
  p.folderTables[kModuleOtdr].emplace("Custom, A", kFolderCustom);
  const char* locations[] = {"A", "B", "AB", "Custom, A"};
  for (int i = 0; i < 4; ++i) {
    auto* f = new CKLFile();
    f->moduleKind = kModuleOtdr;
    f->location = locations[i];
    f->fibre = i + 1;
    f->path = "/dados/tracos/t" + std::to_string(i) + (i == 1 ? ",b.sor" : ".sor");
    f->owner = &p;
    p.files.push_back(f);
  }
  p.templateA = p.files[0];
  CKeyFile kf(4);
  kf.Create(folder + "/seed-project.prv", true);
  p.WriteKeys(kf);
  kf.Write(false);
}

void WriteOldFormatSeed(const std::string& folder) {
  std::string h(2094, '\0');
  std::memcpy(&h[0], "DL OTDRKL32 PRJFILE", 19);
  std::memcpy(&h[24], "Antigo", 6);
  const int16_t words[] = {17, 5, 2001, 9, 45, 30, 12, 2, 1};  // day .. TotalFolders
  std::memcpy(&h[280], words, sizeof words);
  std::memcpy(&h[558], "Pasta", 5);
  h[814] = 'A';
  h[1071] = 'B';
  std::memcpy(&h[1838], "2.1", 3);
  CProjInfo info;
  info.ProjectName = "Antigo";
  info.ContactAddress = std::string(300, 'r');
  ArchiveWriter w;
  info.Store(w);
  w.Line("T");
  w.Line("0,Direction A,F001,<ProjDir>/t1.sor");
  w.Line("F");
  w.Line("1,Direction B,F002,<ProjDir>/t,2.sor");
  w.Line("3,TwoWay AB");
  w.Line("");
  fuzz::WriteSeed(folder + "/seed-old.prv", h + w.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init();
  const std::string corpus = fuzz::CorpusFolder(*argc, *argv);
  if (!corpus.empty()) {
    WriteKeyFileSeed(corpus);
    WriteOldFormatSeed(corpus);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("fuzz.prv", data, size);
  CProject project;
  if (project.Open(path, nullptr)) {
    // What was read must be writable again.
    CKeyFile kf(4);
    kf.Create(fuzz::Folder() + "/written.prv", true);
    project.WriteKeys(kf);
  }
  return 0;
}
