/*
 * Plays small generated WAV files through a TXJQ_FileReader and checks the samples that reach the
 * test's audio devices. The fixture holds those devices and a folder for the files, and play()
 * takes a reader through its whole sequence from Close to Start. Prepare is where an unplayable
 * file or speaker is refused, so the refusal test goes no further than that.
 */
#include "configurator/media/filereader.h"
#include "foundation/error.h"
#include "support/mediadevices.h"

#include <gtest/gtest.h>

namespace {

using configurator::TXJQ_FileReader;
using testsupport::waitUntil;

class FileReader : public testing::Test {
 protected:
  std::string wav(const std::string& name, const std::string& bytes) {
    files.write(name, bytes);
    return files.file(name);
  }
  // The speaker test's sequence, looping or not.
  void play(TXJQ_FileReader& reader, const std::string& path, const char* loop) {
    reader.Close();
    reader.SetParameter("fr_play", QString::fromStdString(path));
    reader.SetParameter("speaker_idx", "0 0");
    reader.SetParameter("fr_loop", loop);
    reader.EnableVideo = 0;
    reader.SetSwitch(0, 1);
    reader.RenderAudio = 0;
    // Prepare has to follow the parameters, because it judges the file and speaker they name.
    reader.Prepare();
    reader.Stop();
    reader.Start();
  }
  configuratortest::MediaDevices devices;
  testsupport::TempFolder files;
  const std::vector<std::int16_t> tone = testsupport::sine(440, 100, 16000);
};

TEST_F(FileReader, LoopsTheFileUntilStopped) {
  TXJQ_FileReader reader;
  ASSERT_EQ(reader.SpeakerCount(), 1);
  EXPECT_EQ(reader.GetSpeakerName(0), "Test speaker");
  play(reader, wav("short.wav", testsupport::wavBytes(tone, 16000, 1, 16)), "1");
  // Far longer than the file: it went round and round.
  ASSERT_TRUE(waitUntil([&] { return devices.played().size() >= 5 * tone.size(); }, 3000));
  reader.Stop();
  const std::size_t stopped = devices.played().size();
  // The condition never comes true, so this waits out the full timeout and gives a reader that
  // ignored Stop the time to add samples.
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(devices.played().size(), stopped);
  const auto played = devices.played();
  // Compares the second pass, samples 1600 to 3199, so a gap at the seam of the loop shows.
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), played.begin() + static_cast<long>(tone.size())));
}

TEST_F(FileReader, WithoutLoopingPlaysOnce) {
  TXJQ_FileReader reader;
  // Eight bits, two channels, half the rate: the device gets what it takes.
  play(reader, wav("stereo8.wav", testsupport::wavBytes(testsupport::sine(440, 200, 8000), 8000, 2, 8)), "0");
  // 1600 eight-bit values make 800 stereo frames, or 100 ms at 8 kHz, which become 1600 samples at
  // 16 kHz.
  ASSERT_TRUE(waitUntil([&] { return devices.played().size() >= 1600; }, 3000));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(devices.played().size(), 1600u);
  EXPECT_NEAR(testsupport::toneFrequency(devices.played(), 16000), 880, 10);  // the 8 kHz file's pairs as frames
}

TEST_F(FileReader, RefusesWhatItCannotPlay) {
  std::string deep = testsupport::wavBytes(tone, 16000, 1, 16);
  // Byte 34 of the header is the low byte of the bits per sample, so this file claims 24.
  deep[34] = 24;
  const std::string good = testsupport::wavBytes(tone, 16000, 1, 16);
  for (const std::string& path : {wav("deep.wav", deep), wav("cut.wav", good.substr(0, good.size() - 101)),
                                  files.file("missing.wav")}) {
    TXJQ_FileReader reader;
    reader.SetParameter("fr_play", QString::fromStdString(path));
    reader.SetSwitch(0, 1);
    EXPECT_THROW(reader.Prepare(), foundation::Error) << path;
  }
  TXJQ_FileReader reader;
  // Text that is no number is refused at once, whereas "0 1" below is accepted here and refused by
  // Prepare.
  EXPECT_THROW(reader.SetParameter("speaker_idx", "first"), foundation::Error);
  reader.SetParameter("fr_play", QString::fromStdString(wav("good.wav", good)));
  reader.SetParameter("speaker_idx", "0 1");
  reader.SetSwitch(0, 1);
  EXPECT_THROW(reader.Prepare(), foundation::Error);  // one speaker only
}

}  // namespace
