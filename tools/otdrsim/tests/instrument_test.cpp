#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "instrument.h"

namespace {

otdrsim::Command Line(const std::string& text) {
  otdrsim::Command c;
  c.text = text;
  return c;
}

TEST(OtdrsimInstrument, EmptyFileNameSendsTheCurrentTrace) {
  const auto root = std::filesystem::temp_directory_path() / ("otdrsim-inst-" + std::to_string(::getpid()));
  otdrsim::Config config;
  config.storageRoot = root.string();
  config.points = 2;
  otdrsim::Instrument instrument(config);
  otdrsim::Session session;
  const std::string samples = "\xe8\x03\xef\x03";  // 1000 and 1007, little-endian
  EXPECT_EQ(instrument.handle(session, Line("MMEM:LOAD:FILE? \"\""), 0).bytes,
            "#14" + samples + "\n<END>\n");
  instrument.handle(session, Line("MMEM:NAME \"CURRENT.SOR\""), 0);
  otdrsim::Command save = Line("MMEM:SAVE:FILE \"CURRENT.SOR\",");
  save.block = "SOR";
  save.hasBlock = true;
  instrument.handle(session, save, 0);
  EXPECT_EQ(instrument.handle(session, Line("MMEM:LOAD:FILE? \"\""), 0).bytes, "#13SOR\n<END>\n");
  std::filesystem::remove_all(root);
}

TEST(OtdrsimInstrument, AnswersTheScpiVersion) {
  otdrsim::Config config;
  const auto root = std::filesystem::temp_directory_path() / ("otdrsim-vers-" + std::to_string(::getpid()));
  config.storageRoot = root.string();
  {
    otdrsim::Instrument instrument(config);
    otdrsim::Session session;
    EXPECT_EQ(instrument.handle(session, Line("SYST:VERS?"), 0).bytes, "1999.0<END>\n");
  }
  std::filesystem::remove_all(root);
}

} // namespace
