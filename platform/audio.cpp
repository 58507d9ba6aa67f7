/*
 * Lists ALSA sound devices, moves samples through them and reads WAV data. audioDevices yields the
 * names that AlsaPcm::open takes; an open stream passes its reads and writes through transfer,
 * which recovers from errors and paces the stream by its frame count. AudioCapture and
 * AudioPlayback each own one stream and one thread: capture hands blocks to a handler, playback
 * takes them from a mutex-guarded queue that drops its oldest blocks. parseWav turns file bytes
 * into the same interleaved 16-bit samples, and convertChannels fits samples to another channel
 * count.
 */
#include "platform/audio.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using namespace std::chrono_literals;

// A device's own buffer may run this far ahead of the clock; only a device that
// keeps no time gets further, and is held back.
constexpr auto kClockSlack = 120ms;
// Behind by more than this (a pause, an underrun), the clock starts again.
constexpr auto kClockRestart = 250ms;
constexpr auto kPiece = 20ms;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its failures on stderr; a missing device is an ordinary case here.
void quietAlsa() {
  // A static's initialiser runs once even when several threads arrive together, so the
  // process-wide handler is set a single time.
  static const bool once = [] {
    snd_lib_error_set_handler(ignoreAlsaError);
    return true;
  }();
  (void)once;
}

std::string hintText(void* hint, const char* id) {
  // ALSA allocates the text and leaves freeing it to the caller; a field the hint lacks comes back
  // null and becomes an empty text.
  char* text = snd_device_name_get_hint(hint, id);
  if (!text) return {};
  std::string result(text);
  free(text);
  return result;
}

// The first device of a card that has a stream in that direction.
int cardDevice(int card, AudioDirection direction) {
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) return -1;
  snd_pcm_info_t* info;
  snd_pcm_info_alloca(&info);
  int found = -1;
  // ALSA takes -1 as "before the first device" and sets -1 again after the last, which ends the
  // loop. A card without a match, or one that cannot be opened, answers -1.
  for (int device = -1; snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0;) {
    snd_pcm_info_set_device(info, static_cast<unsigned>(device));
    snd_pcm_info_set_subdevice(info, 0);
    snd_pcm_info_set_stream(info, direction == AudioDirection::Capture ? SND_PCM_STREAM_CAPTURE
                                                                        : SND_PCM_STREAM_PLAYBACK);
    if (snd_ctl_pcm_info(ctl, info) >= 0) {
      found = device;
      break;
    }
  }
  snd_ctl_close(ctl);
  return found;
}

std::uint32_t le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 would
  // reach the sign bit of an int. Bytes 44 AC 00 00 (hex) give 44100.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint16_t le16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// T{} is a null unique_ptr or an empty optional, so one helper serves the failure returns of both
// open and the WAV readers.
template <typename T>
T fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return T{};
}

}  // namespace

std::vector<AlsaCard> alsaCards() {
  quietAlsa();
  std::vector<AlsaCard> cards;
  for (int card = -1; snd_card_next(&card) >= 0 && card >= 0;) {
    snd_ctl_t* ctl = nullptr;
    // A card that cannot be opened is left out, so a card's place in the list may differ from its
    // ALSA index.
    if (snd_ctl_open(&ctl, ("hw:" + std::to_string(card)).c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    if (snd_ctl_card_info(ctl, info) >= 0)
      cards.push_back({card, snd_ctl_card_info_get_id(info),
                       QString::fromUtf8(snd_ctl_card_info_get_name(info))});
    snd_ctl_close(ctl);
  }
  return cards;
}

std::vector<AudioDevice> audioDevices(AudioDirection direction) {
  quietAlsa();
  std::vector<AudioDevice> devices;
  for (const AlsaCard& card : alsaCards()) {
    const int device = cardDevice(card.index, direction);
    // The plughw plugin converts rate, channels and sample format, so a card can be opened in a
    // format its hardware lacks. The card goes by its id, not its index.
    if (device >= 0)
      devices.push_back({card.name, "plughw:CARD=" + card.id + ",DEV=" + std::to_string(device)});
  }
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
  const char* wanted = direction == AudioDirection::Capture ? "Input" : "Output";
  for (void** hint = hints; *hint; ++hint) {
    const std::string name = hintText(*hint, "NAME");
    std::string description = hintText(*hint, "DESC");
    const std::string ioid = hintText(*hint, "IOID");
    // Card-bound names are the cards above; "null" is no device anyone hears.
    if (name.empty() || name.find(':') != std::string::npos || name == "null") continue;
    // A hint without IOID serves both directions and is kept for either; one with IOID must match
    // the direction asked for.
    if (description.empty() || (!ioid.empty() && ioid != wanted)) continue;
    description = description.substr(0, description.find('\n'));
    devices.push_back({QString::fromUtf8(description.c_str()), name});
  }
  snd_device_name_free_hint(hints);
  return devices;
}

std::unique_ptr<AlsaPcm> AlsaPcm::open(const std::string& pcm, AudioDirection direction,
                                       AudioFormat format, std::string* error) {
  quietAlsa();
  if (format.channels < 1 || format.rate < 1) return fail<std::unique_ptr<AlsaPcm>>(error, "bad format");
  snd_pcm_t* handle = nullptr;
  // A card that another program holds would keep a blocking open waiting
  // until it is free: the open does not wait, and the stream then blocks in
  // its reads and writes, which run on threads of their own.
  int err = snd_pcm_open(&handle, pcm.c_str(),
                         direction == AudioDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
  if (err >= 0) {
    err = snd_pcm_nonblock(handle, 0);
    // The last two arguments let ALSA resample and ask for about 100 ms of buffer. That is less
    // than kClockSlack, so a device with its own timing can fill its buffer without keepToClock
    // holding it back.
    if (err >= 0)
      err = snd_pcm_set_params(handle, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                               format.rate, 1, 100000);
    // From here on err is negative and the handle is gone; only a fully configured handle reaches
    // an AlsaPcm, whose destructor closes it.
    if (err < 0) snd_pcm_close(handle);
  }
  if (err == -EBUSY) return fail<std::unique_ptr<AlsaPcm>>(error, "busy: another program is using it");
  if (err < 0) return fail<std::unique_ptr<AlsaPcm>>(error, snd_strerror(err));
  return std::unique_ptr<AlsaPcm>(new AlsaPcm(handle, format));
}

AlsaPcm::AlsaPcm(_snd_pcm* pcm, AudioFormat format)
    : pcm_(pcm), format_(format), start_(std::chrono::steady_clock::now()) {}

AlsaPcm::~AlsaPcm() { snd_pcm_close(pcm_); }

void AlsaPcm::keepToClock(std::size_t frames) {
  frames_ += frames;
  const auto now = std::chrono::steady_clock::now();
  // The moment by which all frames so far should have passed: at 16000 Hz, 16000 frames are due
  // one second after start_. The total is never reset; a restart moves start_ instead.
  const auto due = start_ + std::chrono::microseconds(frames_ * 1000000 / format_.rate);
  // With one second of sound moved in 500 ms, the stream is 500 ms ahead and sleeps until 880 ms.
  // If it took 1400 ms, start_ moves so that the stream counts as on time; otherwise it could run
  // unheld until it had made up the lost 400 ms.
  if (due - now > kClockSlack)
    std::this_thread::sleep_until(due - kClockSlack);
  else if (now - due > kClockRestart)
    start_ = now - std::chrono::microseconds(frames_ * 1000000 / format_.rate);
}

bool AlsaPcm::transfer(std::size_t frames, const std::function<long(std::size_t done, std::size_t left)>& move) {
  // ALSA may move fewer frames than asked, so the loop goes on with the rest. After a recovery
  // `done` is unchanged and the same frames are tried again.
  for (std::size_t done = 0; done < frames;) {
    const long moved = move(done, frames - done);
    if (moved < 0) {
      if (snd_pcm_recover(pcm_, static_cast<int>(moved), 1) < 0) return false;
      continue;
    }
    keepToClock(static_cast<std::size_t>(moved));
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

bool AlsaPcm::write(std::span<const std::int16_t> samples) {
  // ALSA counts frames and the span counts samples, hence the division here and the multiplication
  // in the offset.
  return transfer(samples.size() / format_.channels, [&](std::size_t done, std::size_t left) {
    return snd_pcm_writei(pcm_, samples.data() + done * format_.channels, left);
  });
}

bool AlsaPcm::read(std::span<std::int16_t> samples) {
  return transfer(samples.size() / format_.channels, [&](std::size_t done, std::size_t left) {
    return snd_pcm_readi(pcm_, samples.data() + done * format_.channels, left);
  });
}

void AlsaPcm::drain() { snd_pcm_drain(pcm_); }

bool playInterruptibly(AlsaPcm& pcm, std::span<const std::int16_t> samples,
                       const std::function<bool()>& interrupted) {
  // At 16000 Hz mono a piece is 320 samples. The lower bound of one frame keeps the step above
  // zero at very low rates, where the loop would otherwise never advance.
  const std::size_t piece = std::max<std::size_t>(pcm.format().samplesIn(kPiece), pcm.format().channels);
  for (std::size_t at = 0; at < samples.size(); at += piece) {
    // An interruption also answers true, so a caller that must tell it from a finished sound has
    // to ask its own condition. Samples already written are not withdrawn.
    if (interrupted()) return true;
    if (!pcm.write(samples.subspan(at, std::min(piece, samples.size() - at)))) return false;
  }
  return true;
}

AudioCapture::AudioCapture(std::unique_ptr<AlsaPcm> pcm, std::chrono::milliseconds block,
                           BlockHandler onBlock)
    : pcm_(std::move(pcm)) {
  const std::size_t samples = pcm_->format().samplesIn(block);
  // The handler takes its block by value, so it gets a copy and the buffer is reused for the next
  // read. A failed read ends the thread without calling the handler.
  thread_ = std::jthread([this, samples, onBlock = std::move(onBlock)](std::stop_token stop) {
    std::vector<std::int16_t> block(samples);
    while (!stop.stop_requested() && pcm_->read(block)) onBlock(block);
  });
}

AudioCapture::~AudioCapture() {
  // The stop is noticed only between blocks, so this waits for a read or handler call in progress.
  // The handler must not destroy its own AudioCapture: the thread would be joining itself.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

AudioPlayback::AudioPlayback(std::unique_ptr<AlsaPcm> pcm, std::chrono::milliseconds maxQueued)
    : pcm_(std::move(pcm)), format_(pcm_->format()), maxQueuedSamples_(format_.samplesIn(maxQueued)) {
  // Started in the body, when the mutex, queue and counters that run uses have all been
  // constructed.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

AudioPlayback::~AudioPlayback() {
  thread_.request_stop();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AudioPlayback::play(std::vector<std::int16_t> samples) {
  if (samples.empty()) return;
  {
    std::lock_guard lock(mutex_);
    queuedSamples_ += samples.size();
    queue_.push_back(std::move(samples));
    // With a limit of 1600 samples and blocks of 320, a sixth waiting block makes 1920 and the
    // oldest goes. The newest block stays even when it alone exceeds the limit.
    while (queuedSamples_ > maxQueuedSamples_ && queue_.size() > 1) {
      queuedSamples_ -= queue_.front().size();
      queue_.pop_front();
    }
  }
  wake_.notify_one();
}

void AudioPlayback::run(std::stop_token stop) {
  bool deviceFailed = false;
  while (!stop.stop_requested()) {
    std::vector<std::int16_t> samples;
    {
      std::unique_lock lock(mutex_);
      // The wait answers false only when a stop was requested and the queue is empty.
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      // The block leaves the queue under the lock but is written after its release, so play never
      // waits for the device. A block being written no longer counts towards the limit.
      samples = std::move(queue_.front());
      queue_.pop_front();
      queuedSamples_ -= samples.size();
    }
    // A failed device takes nothing more; what comes is dropped.
    if (!deviceFailed) deviceFailed = !pcm_->write(samples);
  }
}

std::vector<std::int16_t> convertChannels(std::span<const std::int16_t> samples, unsigned from,
                                          unsigned to) {
  // Pairs other than equal counts, 1 to 2 and 2 to 1 give an empty result.
  if (from == to) return {samples.begin(), samples.end()};
  std::vector<std::int16_t> out;
  if (from == 1 && to == 2) {
    out.reserve(samples.size() * 2);
    for (std::int16_t s : samples) out.insert(out.end(), {s, s});
  } else if (from == 2 && to == 1) {
    out.reserve(samples.size() / 2);
    // The sum is formed as an int and cannot overflow: 30000 and 32000 give 31000. A last sample
    // without a partner is dropped.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
      out.push_back(static_cast<std::int16_t>((samples[i] + samples[i + 1]) / 2));
  }
  return out;
}

std::optional<WavSound> parseWav(std::span<const char> bytes, std::string* error) {
  using Result = std::optional<WavSound>;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return fail<Result>(error, "not a WAV file");
  std::optional<WavSound> sound;
  unsigned bits = 0;
  // Walks the chunks after the 12-byte header, each with a four-byte name and a four-byte size.
  // Unknown chunks are skipped, and the first data chunk ends the walk.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const char* chunk = bytes.data() + at;
    const std::size_t size = le32(chunk + 4);
    const std::size_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || body + size > bytes.size()) return fail<Result>(error, "cut format chunk");
      const char* f = bytes.data() + body;
      if (le16(f) != 1) return fail<Result>(error, "not PCM");
      sound = WavSound{{le32(f + 4), le16(f + 2)}, {}};
      bits = le16(f + 14);
      if (bits != 8 && bits != 16) return fail<Result>(error, std::to_string(bits) + "-bit samples");
      if (sound->format.channels < 1 || sound->format.channels > 2)
        return fail<Result>(error, std::to_string(sound->format.channels) + " channels");
      if (sound->format.rate < 1000 || sound->format.rate > 192000) return fail<Result>(error, "bad sample rate");
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!sound) return fail<Result>(error, "data before format");
      // Never zero, because the format chunk was accepted only with 8 or 16 bits and one or two
      // channels. For 16-bit stereo it is 4, so a data size of 10 is refused.
      const std::size_t frameBytes = bits / 8 * sound->format.channels;
      if (body + size > bytes.size() || size % frameBytes != 0) return fail<Result>(error, "cut sound data");
      if (size == 0) return fail<Result>(error, "no sound");
      const char* d = bytes.data() + body;
      // Eight-bit WAV samples are unsigned around 128: 128 becomes 0, 255 becomes 32512 and 0
      // becomes -32768.
      if (bits == 8) {
        for (std::size_t i = 0; i < size; ++i)
          sound->samples.push_back(static_cast<std::int16_t>((static_cast<unsigned char>(d[i]) - 128) << 8));
      } else {
        for (std::size_t i = 0; i < size; i += 2) sound->samples.push_back(static_cast<std::int16_t>(le16(d + i)));
      }
      return sound;
    }
    // Chunks start at even offsets, so one of 5 bytes is followed by a pad byte that its size does
    // not count.
    at = body + size + (size & 1);
  }
  return fail<Result>(error, sound ? "no sound data" : "no format chunk");
}

std::optional<WavSound> readWav(const QString& path, std::string* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail<std::optional<WavSound>>(error, "cannot open the file");
  const QByteArray bytes = file.readAll();
  return parseWav(std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

}  // namespace platform
