// libFuzzer target: a key file read from the process's fixed input file, looked up, changed
// and written back; the written file must give the changed entry back and keep the others.
//
// At start-up it writes seeds into the first corpus folder given: a key file with values
// holding ';', keys without '=', lines before the first section and a repeated section, and a
// file naming settings files as the multifibre test file does.
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "base/KeyFile.h"

using namespace kalviro;

namespace {

void WriteSeeds(const std::string& folder) {
  fuzz::WriteSeed(folder + "/seed-keys.ini",
                  "loose line\r\n[First]\r\nA=1\r\nB=text; with a comment;\r\nno value\r\n"
                  "[Second]\r\nA=2\r\n[First]\r\nA=3\r\n[]\r\n=empty key\r\n[Last]\r\n");
  fuzz::WriteSeed(folder + "/seed-met.met",
                  "[INTERNAL_INFO]\r\nMETAFILEVERSION=1.00\r\nKalviro_Version=3.0.0.0\r\n"
                  "[PROJECT_INFO]\r\nProj_Name=Cabo\r\nProj_File_Name=/dados/cabo.prv\r\n"
                  "[SETTING_FILES]\r\nDIR_KL=/dados/set\r\nAF1=a.set\t12345\r\nAF2=b.set,7\r\n");
}

// Shows the file as written, then stops.
[[noreturn]] void Fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "key file round trip: %s; the file written:\n", what);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stderr);
    std::fclose(f);
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Init();
  const std::string corpus = fuzz::CorpusFolder(*argc, *argv);
  if (!corpus.empty()) WriteSeeds(corpus);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("fuzz.ini", data, size);
  std::string before;
  {
    CKeyFile kf(4);
    if (!kf.Open(path, false, false, true, false)) return 0;
    before = kf.GetString("SETTING_FILES", "AF1", "");
    for (int n = 1; n < 64 && !kf.GetString("SETTING_FILES", "AF" + std::to_string(n), "").empty();
         ++n) {
    }
    (void)kf.GetInt("First", "A", 0);
    (void)kf.GetLong("Second", "A", -1);
    kf.SetString("Fuzz", "Key", "line\r\nbreak; kept");
    kf.SetString("SETTING_FILES", "AF2", "z.set\t1");
    if (kf.Write(false) == CKeyFile::kError) Fail(path, "write failed");
  }
  CKeyFile again(4);
  if (!again.Open(path, false, false, true, false)) Fail(path, "written file not readable");
  if (again.GetString("Fuzz", "Key", "") != "line  break; kept") Fail(path, "changed entry lost");
  if (again.GetString("SETTING_FILES", "AF2", "") != "z.set\t1") Fail(path, "second entry lost");
  if (again.GetString("SETTING_FILES", "AF1", "") != before) Fail(path, "other entry changed");
  return 0;
}
