/*
 * Checks how Framer cuts a byte stream into commands: at line ends, around length-prefixed blocks,
 * and where a "#" starts no block.
 */
#include <gtest/gtest.h>

#include "framer.h"

using otdrsim::Command;
using otdrsim::Framer;

TEST(OtdrsimFramer, SplitsLinesAndDropsLineEnds) {
  Framer f;
  // The explicit length of 27 is needed because the text contains a NUL. Its last command has only
  // "\r" so far and must wait for the "\n".
  f.feed(std::string("*IDN?\r\nAPPL?\n\r\n\r\nBYE\n\0WAV?\r", 27));
  Command c;
  std::vector<std::string> got;
  while (f.next(&c)) got.push_back(c.text);
  EXPECT_EQ(got, (std::vector<std::string>{"*IDN?", "APPL?", "", "", "BYE"}));
  f.feed("\n");
  ASSERT_TRUE(f.next(&c));
  EXPECT_EQ(c.text, "WAV?");  // the NUL after BYE is no part of the next command
}

TEST(OtdrsimFramer, TakesABlockWholeWhateverItHolds) {
  Framer f;
  std::string data = std::string("a\nb\"#9\r\n", 8);
  std::string msg = "MMEM:SAVE:FILE \"X.SOR\",#18" + data + "\r\nNEXT\n";
  // The cuts at 20 and 30 fall inside the quoted name and after 4 of the 8 data bytes, past a
  // newline that must not end the command.
  f.feed(msg.substr(0, 20));
  Command c;
  EXPECT_FALSE(f.next(&c));
  f.feed(msg.substr(20, 10));
  EXPECT_FALSE(f.next(&c));  // block not complete yet
  f.feed(msg.substr(30));
  ASSERT_TRUE(f.next(&c));
  EXPECT_TRUE(c.hasBlock);
  EXPECT_EQ(c.block, data);
  EXPECT_EQ(c.text, "MMEM:SAVE:FILE \"X.SOR\",");
  ASSERT_TRUE(f.next(&c));
  EXPECT_EQ(c.text, "NEXT");
}

TEST(OtdrsimFramer, HashInsideQuotesOrAloneIsText) {
  Framer f;
  f.feed("MMEM:CDIR \"#12\"\n#\n");
  Command c;
  ASSERT_TRUE(f.next(&c));
  EXPECT_FALSE(c.hasBlock);
  EXPECT_EQ(c.text, "MMEM:CDIR \"#12\"");
  ASSERT_TRUE(f.next(&c));
  EXPECT_EQ(c.text, "#");
}
