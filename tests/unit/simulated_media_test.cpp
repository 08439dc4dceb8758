// The simulated machine's media control interface (platform/host/media.cpp),
// with which the installer tries whether each media file plays: the test's
// rule decides each attempt, devices are numbered and closed, and a missing
// file is never put to the rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/stock_media.h"
#include "platform/media.h"
#include "support/simulation_fixture.h"

namespace {

using test::BytesOf;
using Lines = std::vector<std::string>;

class SimulatedMediaTest : public test::SimulationTest {};

MCIERROR CloseMedia(MCIDEVICEID device) {
  MCI_GENERIC_PARMS generic{};
  return mciSendCommandA(device, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&generic));
}

TEST_F(SimulatedMediaTest, MediaRuleDecidesEachAttempt) {
  const char* movie = "C:\\WINDOWS\\SAVERS\\FISH0001.MPG";
  const char* sound = "C:\\WINDOWS\\SAVERS\\FISH0002.WAV";
  WriteMachineFile(movie, BytesOf("movie bytes"));
  WriteMachineFile(sound, BytesOf("sound bytes"));
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "mpegvideo";
  open.lpstrElementName = movie;
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u) << "no rule refuses all";

  std::vector<sim::MediaRequest> asked;
  sim::SetMediaRule([&](const sim::MediaRequest& request) {
    asked.push_back(request);
    return request.typed;
  });
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(open.wDeviceID, 1u);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].path, movie);
  EXPECT_FALSE(asked[0].typed);
  EXPECT_TRUE(asked[1].typed);
  EXPECT_EQ(asked[1].deviceType, "mpegvideo");

  open.lpstrElementName = sound;
  EXPECT_EQ(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(open.wDeviceID, 2u);
  EXPECT_EQ(sim::OpenMediaDevices(), 2u);
  EXPECT_EQ(CloseMedia(1), 0u);
  EXPECT_NE(CloseMedia(1), 0u) << "closed twice";
  EXPECT_EQ(CloseMedia(2), 0u);
  EXPECT_EQ(sim::OpenMediaDevices(), 0u);

  open.lpstrElementName = "C:\\WINDOWS\\SAVERS\\GONE.MPG";
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
  EXPECT_EQ(asked.size(), 3u) << "a missing file is not put to the rule";

  const std::string m = std::string("media open \"") + movie + "\"";
  const std::string s = std::string("media open \"") + sound + "\"";
  EXPECT_EQ(sim::Events(),
            (Lines{m + " type \"mpegvideo\" element: refused", m + " element: refused",
                   m + " type \"mpegvideo\" element: opened as device 1",
                   s + " type \"mpegvideo\" element: opened as device 2", "media close device 1",
                   "media close device 2",
                   "media open \"C:\\WINDOWS\\SAVERS\\GONE.MPG\" type \"mpegvideo\" element: file "
                   "not found"}));
}

// What a stock Windows opens: a file of a listed extension that begins as
// the format its extension names, in any case of the extension; pictures and
// unknown extensions never, whatever their bytes.
TEST(StockMediaTest, ExtensionAndBytesDecide) {
  const std::string riffWave("RIFF\x10\0\0\0WAVEfmt ", 16);
  const struct {
    const char* path;
    std::string head;
    bool opens;
  } cases[] = {
      {"C:\\WINDOWS\\Savers\\Data\\A\\Media_0001reef.WAV", riffWave, true},
      {"reef.wav", "wwwwwwwwwwwwwwww", false},
      {"reef.wav", std::string("RIFF\0\0\0\0AVI ", 12), false},
      {"clip.avi", std::string("RIFF\0\0\0\0AVI ", 12), true},
      {"tune.mid", "MThd\0\0\0\6", true},
      {"tune.rmi", std::string("RIFF\0\0\0\0RMID", 12), true},
      {"tune.midi", riffWave, false},
      {"song.mp3", std::string("\xFF\xFB\x90\xC0", 4), true},
      {"song.mp3", "ID3\3", true},
      {"film.mpg", std::string("\0\0\1\xBA", 4), true},
      {"film.m1v", std::string("\0\0\1\xB3", 4), true},
      {"film.wmv", "\x30\x26\xB2\x75\x8E\x66\xCF\x11", true},
      {"bell.au", ".snd", true},
      {"bell.aiff", std::string("FORM\0\0\0\0AIFF", 12), true},
      {"sky.jpg", "\xFF\xD8\xFF\xE0", false},
      {"sky.bmp", "BM", false},
      {"odd.xyz", riffWave, false},
      {"C:\\WINDOWS\\a.wav\\noextension", riffWave, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::OpensOnStockWindows(c.path, c.head), c.opens) << c.path;
  }
  EXPECT_STREQ(sim::StockMediaFormat("x.Mid"), "MIDI music");
  EXPECT_EQ(sim::StockMediaFormat("x.gif"), nullptr);
}

}  // namespace
