/*
 * Finds cameras, reads and sets their controls and delivers their pictures as QImage, either
 * through V4L2 or from simulated cameras that draw colour bars. Callers get the system in use from
 * cameraSystem() and name a camera by its index. A started stream runs grab() in a loop on its own
 * thread, stores each picture in newest_ under mutex_ and signals the owner, who collects it with
 * takeFrame(). A V4L2 stream has its format set and its buffers mapped and queued before it is
 * handed out, so start() only has to switch streaming on. A derived stream must call stop() in its
 * own destructor, while its overrides still exist.
 */
#include "platform/camera.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

// --- the stream's thread -------------------------------------------------------

CameraStream::~CameraStream() { stop(); }

// Does nothing while a thread is held. That includes a thread whose grab() returned false: it has
// ended, but stays joinable until stop(). When startDevice() fails, no thread is made.
void CameraStream::start() {
  if (thread_.joinable() || !startDevice()) return;
  thread_ = std::jthread([this](std::stop_token stop) {
    QImage frame;
    while (!stop.stop_requested() && grab(frame, stop)) {
      {
        // The lock covers only the handover, not grab(), so takeFrame() does not have to wait for
        // the camera.
        std::lock_guard lock(mutex_);
        newest_ = frame;
      }
      // exchange() returns the old flag: if three frames arrive before a takeFrame(), only the
      // first signals, and the owner then gets the third. The signal is sent from this thread with
      // the lock released, so a directly connected slot can call takeFrame() without a deadlock.
      if (!told_.exchange(true)) emit frameReady();
    }
  });
}

// The join comes before stopDevice(), so no grab() is using the device when it is switched off. It
// waits until grab() notices the stop request, so an override has to check its token while it
// waits. The stream's own thread must not call this, as it cannot join itself.
void CameraStream::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
  thread_ = std::jthread();
  stopDevice();
}

// Clears told_ under the lock that guards newest_, so a frame stored after this call signals
// again. Without a new frame it returns the last one once more, and before the first frame a null
// image.
QImage CameraStream::takeFrame() {
  std::lock_guard lock(mutex_);
  told_ = false;
  return newest_;
}

// --- helpers --------------------------------------------------------------------

QSize nearestSize(const std::vector<QSize>& offered, QSize asked) {
  QSize best;
  int bestDistance = 0;
  for (const QSize& size : offered) {
    const int distance = std::abs(size.width() - asked.width()) + std::abs(size.height() - asked.height());
    // A default QSize is invalid, so the first offer is taken at any distance. The strict
    // comparison keeps the earlier of equals: for 480x300, both 320x240 and 640x360 are 160 + 60 =
    // 220 away, and the one listed first wins.
    if (!best.isValid() || distance < bestDistance) {
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

QImage yuyvToImage(const unsigned char* data, QSize size, int bytesPerLine) {
  QImage image(size, QImage::Format_RGB32);
  const auto clamp = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
  for (int y = 0; y < size.height(); ++y) {
    // Rows start bytesPerLine apart, which may be more than the two bytes per pixel that the width
    // needs.
    const unsigned char* in = data + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Four bytes hold two pixels: luma, U, luma, V. Each pixel has its own luma and both share the
    // colour pair, so `in` moves by four while x moves by two.
    for (int x = 0; x + 1 < size.width(); x += 2, in += 4) {
      const int u = in[1] - 128, v = in[3] - 128;
      for (int k = 0; k < 2; ++k) {
        // Integer arithmetic with factors scaled by 256; adding 128 rounds before the shift. With
        // neutral colour (u and v 0), luma 16 gives 0 and luma 235 gives (298 * 219 + 128) >> 8 =
        // 255. Strong colours leave 0..255, hence the clamp.
        const int c = 298 * (in[k * 2] - 16);
        out[x + k] = qRgb(clamp((c + 409 * v + 128) >> 8), clamp((c - 100 * u - 208 * v + 128) >> 8),
                          clamp((c + 516 * u + 128) >> 8));
      }
    }
  }
  return image;
}

namespace {

// Not owned. Null selects the V4L2 system.
std::atomic<CameraSystem*> chosenSystem{nullptr};

// A signal can interrupt an ioctl with EINTR, so the call is repeated then. Any other failure goes
// back to the caller with errno still set.
int xioctl(int fd, unsigned long request, void* arg) {
  int result;
  do result = ioctl(fd, request, arg);
  while (result < 0 && errno == EINTR);
  return result;
}

// The length is bounded by the array, so a name that fills it without a closing zero is not read
// past its end.
QString cardName(const v4l2_capability& caps) {
  return QString::fromUtf8(reinterpret_cast<const char*>(caps.card),
                           static_cast<qsizetype>(strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card)));
}

// --- V4L2 --------------------------------------------------------------------

class V4l2Controls : public CameraControls {
 public:
  // Takes over the descriptor; the destructor closes it.
  explicit V4l2Controls(int fd) : fd_(fd) {}
  ~V4l2Controls() override { ::close(fd_); }

  std::vector<CameraControl> list() override {
    std::vector<CameraControl> controls;
    v4l2_queryctrl query{};
    // With this flag the driver answers with the next control above the given id and writes that
    // control's id into the query. The loop sets the flag again after each answer and ends when
    // the driver reports no further control.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0) {
      const bool usable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY));
      CameraControl c;
      c.id = query.id;
      c.name = QString::fromUtf8(reinterpret_cast<const char*>(query.name));
      c.minimum = query.minimum;
      c.maximum = query.maximum;
      c.step = query.step;
      c.defaultValue = query.default_value;
      if (usable && query.type == V4L2_CTRL_TYPE_INTEGER) {
        controls.push_back(c);
      } else if (usable && query.type == V4L2_CTRL_TYPE_BOOLEAN) {
        c.type = CameraControl::Boolean;
        controls.push_back(c);
      } else if (usable && query.type == V4L2_CTRL_TYPE_MENU) {
        c.type = CameraControl::Menu;
        // Each index gets an item, because an item's position is its value less the minimum. A
        // driver may refuse an index inside the range, and the number then holds its place: with
        // minimum 1 and index 2 refused, items[1] is "2".
        for (int i = query.minimum; i <= query.maximum; ++i) {
          v4l2_querymenu item{};
          item.id = query.id;
          item.index = static_cast<__u32>(i);
          c.items << (xioctl(fd_, VIDIOC_QUERYMENU, &item) == 0
                          ? QString::fromUtf8(reinterpret_cast<const char*>(item.name))
                          : QString::number(i));
        }
        controls.push_back(c);
      }
      query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
  }

  std::optional<int> value(std::uint32_t id) override {
    v4l2_control control{id, 0};
    if (xioctl(fd_, VIDIOC_G_CTRL, &control) < 0) return std::nullopt;
    return control.value;
  }

  bool setValue(std::uint32_t id, int value) override {
    v4l2_control control{id, value};
    return xioctl(fd_, VIDIOC_S_CTRL, &control) == 0;
  }

 private:
  int fd_;
};

// Owns the descriptor and the mapped buffers. Buffers circulate: the driver fills a queued one,
// grab() takes it out, makes a picture from it and queues it again.
class V4l2Stream : public CameraStream {
 public:
  struct Buffer {
    void* start;
    std::size_t length;
  };

  V4l2Stream(int fd, QSize size, int fps, std::uint32_t format, int bytesPerLine, std::vector<Buffer> buffers)
      : CameraStream(size, fps), fd_(fd), format_(format), bytesPerLine_(bytesPerLine), buffers_(std::move(buffers)) {}

  ~V4l2Stream() override {
    // The base destructor would stop too late: this class's grab() and stopDevice() would be gone
    // by then, and the thread could still be reading buffers unmapped below.
    stop();
    for (const Buffer& b : buffers_) munmap(b.start, b.length);
    ::close(fd_);
  }

  // Opens the node at the offered size nearest to `asked`, YUYV before MJPEG.
  static std::unique_ptr<CameraStream> open(const QString& path, QSize asked, int fps, QString* error) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(-1, error, QString::fromLocal8Bit(strerror(errno)));
    std::vector<std::pair<QSize, std::uint32_t>> offered;
    // The order matters: YUYV sizes are listed ahead of equal MJPEG ones, and the search for the
    // chosen size takes the first match.
    for (std::uint32_t pixel : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
      v4l2_frmsizeenum frame{};
      frame.pixel_format = pixel;
      for (frame.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &frame) == 0; ++frame.index) {
        if (frame.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          offered.emplace_back(QSize(static_cast<int>(frame.discrete.width), static_cast<int>(frame.discrete.height)), pixel);
        } else {
          // A range of sizes: the asked size brought into it.
          const auto& w = frame.stepwise;
          const auto into = [](int v, __u32 lo, __u32 hi, __u32 step) {
            // Rounds down to whole steps above the minimum: in a range of 160 to 1920 by 16, 650
            // becomes 160 + 490 / 16 * 16 = 640. A step of 0 counts as 1, which avoids a division
            // by zero.
            const int s = static_cast<int>(std::max<__u32>(step, 1));
            v = std::clamp(v, static_cast<int>(lo), static_cast<int>(hi));
            return static_cast<int>(lo) + (v - static_cast<int>(lo)) / s * s;
          };
          offered.emplace_back(QSize(into(asked.width(), w.min_width, w.max_width, w.step_width),
                                     into(asked.height(), w.min_height, w.max_height, w.step_height)),
                               pixel);
          // A range is described whole by its first entry; only discrete sizes are listed one by
          // one.
          break;
        }
      }
    }
    std::vector<QSize> sizes;
    for (const auto& o : offered) sizes.push_back(o.first);
    const QSize chosen = nearestSize(sizes, asked);
    if (!chosen.isValid()) return fail(fd, error, QStringLiteral("no YUYV or MJPEG capture"));
    // Size decides before format: when 1280x720 is asked, an MJPEG mode of that size beats a YUYV
    // mode of 640x480.
    const std::uint32_t pixel =
        std::find_if(offered.begin(), offered.end(), [&](const auto& o) { return o.first == chosen; })->second;

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<__u32>(chosen.width());
    format.fmt.pix.height = static_cast<__u32>(chosen.height());
    format.fmt.pix.pixelformat = pixel;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may adjust the request and writes back what it took. The stream's size, pixel
    // format and line length are therefore read from `format` below, not from `chosen`.
    if (xioctl(fd, VIDIOC_S_FMT, &format) < 0) return fail(fd, error, QStringLiteral("the size cannot be set"));
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The time per frame is the fraction 1/fps; the lower bound of 1 keeps zero out of the
    // denominator.
    parm.parm.capture.timeperframe = {1, static_cast<__u32>(std::max(fps, 1))};
    xioctl(fd, VIDIOC_S_PARM, &parm);  // a camera that keeps its own rate is fine

    v4l2_requestbuffers request{};
    // A wish only: the driver writes back how many it grants. At least two are needed, so that one
    // can be filled while grab() reads another.
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0 || request.count < 2)
      return fail(fd, error, QStringLiteral("no capture buffers"));
    std::vector<Buffer> buffers;
    for (__u32 i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      void* start = MAP_FAILED;
      // VIDIOC_QUERYBUF fills in the length and offset that mmap needs. Each buffer is queued as
      // soon as it is mapped, since the driver captures only into queued buffers.
      if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) == 0)
        start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
      if (start == MAP_FAILED || xioctl(fd, VIDIOC_QBUF, &buffer) < 0) {
        // The current buffer is not in the list yet, so it is unmapped separately; fail() then
        // closes the descriptor.
        for (const Buffer& b : buffers) munmap(b.start, b.length);
        if (start != MAP_FAILED) munmap(start, buffer.length);
        return fail(fd, error, QStringLiteral("the capture buffers cannot be mapped"));
      }
      buffers.push_back({start, buffer.length});
    }
    const QSize size(static_cast<int>(format.fmt.pix.width), static_cast<int>(format.fmt.pix.height));
    return std::make_unique<V4l2Stream>(fd, size, fps, format.fmt.pix.pixelformat,
                                        static_cast<int>(format.fmt.pix.bytesperline), std::move(buffers));
  }

 protected:
  bool startDevice() override {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return xioctl(fd_, VIDIOC_STREAMON, &type) == 0;
  }

  void stopDevice() override {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(fd_, VIDIOC_STREAMOFF, &type);
  }

  bool grab(QImage& frame, std::stop_token stop) override {
    pollfd fd{fd_, POLLIN, 0};
    while (!stop.stop_requested()) {
      // Waiting in slices of 100 ms lets the loop notice a stop request even when the camera sends
      // nothing.
      const int ready = poll(&fd, 1, 100);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        // The descriptor is non-blocking, so EAGAIN only means that no filled buffer is ready yet.
        if (errno == EAGAIN) continue;
        return false;
      }
      const auto* data = static_cast<const unsigned char*>(buffers_[buffer.index].start);
      // Both conversions produce pixels of their own. They have to run before VIDIOC_QBUF, after
      // which the driver may overwrite the buffer. A JPEG frame varies in length, so its size
      // comes from bytesused.
      QImage picture = format_ == V4L2_PIX_FMT_YUYV
                           ? yuyvToImage(data, size(), bytesPerLine_)
                           : QImage::fromData(data, static_cast<int>(buffer.bytesused), "JPEG");
      // Done before the check for a damaged picture, so that a bad frame does not cost the driver
      // a buffer.
      if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return false;
      if (picture.isNull()) continue;  // a damaged frame
      frame = picture;
      return true;
    }
    return false;
  }

 private:
  // Common exit for the failures of open(): closes the descriptor unless it is -1, and `error` may
  // be null.
  static std::unique_ptr<CameraStream> fail(int fd, QString* error, const QString& why) {
    if (fd >= 0) ::close(fd);
    if (error) *error = why;
    return nullptr;
  }

  int fd_;
  std::uint32_t format_;
  int bytesPerLine_;
  std::vector<Buffer> buffers_;
};

}  // namespace

// The V4L2 system is created on the first call that finds no other one set, and then kept.
CameraSystem& cameraSystem() {
  if (CameraSystem* chosen = chosenSystem.load()) return *chosen;
  static V4l2CameraSystem v4l2;
  return v4l2;
}

void setCameraSystem(CameraSystem* system) { chosenSystem.store(system); }

V4l2CameraSystem::V4l2CameraSystem(QString folder) : folder_(std::move(folder)) {}

// A camera's index is its position in this list, not the number in its file name: if video0 and
// video2 capture but video1 carries metadata, index 1 is video2. Nodes that cannot be opened are
// left out and take no index.
std::vector<V4l2CameraSystem::Node> V4l2CameraSystem::nodes() {
  static const QRegularExpression videoNode(QStringLiteral("^video(\\d+)$"));
  std::vector<std::pair<int, QString>> found;
  for (const QString& entry : QDir(folder_).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    const auto match = videoNode.match(entry);
    if (match.hasMatch()) found.emplace_back(match.captured(1).toInt(), QDir(folder_).filePath(entry));
  }
  // Sorts by the number, so video2 comes before video10, which sorting by name would reverse.
  std::sort(found.begin(), found.end());
  std::vector<Node> nodes;
  for (const auto& [number, path] : found) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
      // `capabilities` describes the whole device, `device_caps` the opened node alone. Where the
      // driver supplies the latter it must be used, or a camera's metadata node would pass as a
      // capturing one.
      const __u32 can = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
      // Only nodes that capture pictures; a camera also has metadata nodes.
      if ((can & V4L2_CAP_VIDEO_CAPTURE) && (can & V4L2_CAP_STREAMING)) nodes.push_back({path, cardName(caps)});
    }
    ::close(fd);
  }
  return nodes;
}

QStringList V4l2CameraSystem::names() {
  QStringList names;
  for (const Node& node : nodes()) names << node.name;
  return names;
}

std::unique_ptr<CameraControls> V4l2CameraSystem::openControls(int index) {
  const std::vector<Node> all = nodes();
  if (index < 0 || index >= static_cast<int>(all.size())) return nullptr;
  // The controls get a descriptor of their own, so their lifetime does not depend on a stream's.
  const int fd = ::open(all[static_cast<std::size_t>(index)].path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<V4l2Controls>(fd);
}

std::unique_ptr<CameraStream> V4l2CameraSystem::openStream(int index, QSize asked, int fps, QString* error) {
  const std::vector<Node> all = nodes();
  if (index < 0 || index >= static_cast<int>(all.size())) {
    if (error) *error = QStringLiteral("no such camera");
    return nullptr;
  }
  return V4l2Stream::open(all[static_cast<std::size_t>(index)].path, asked, fps, error);
}

// --- test cameras ----------------------------------------------------------------

struct TestCameraSystem::Settings {
  // Guards both values: controls write them while a stream's thread reads them.
  std::mutex mutex;
  int brightness = 128;
  int mirror = 0;
};

namespace {

class TestCameraControls : public CameraControls {
 public:
  explicit TestCameraControls(std::shared_ptr<TestCameraSystem::Settings> settings) : settings_(std::move(settings)) {}

  std::vector<CameraControl> list() override {
    CameraControl brightness{TestCameraSystem::kBrightness, QStringLiteral("Brightness"), CameraControl::Integer, 0, 255, 1, 128, {}};
    CameraControl mirror{TestCameraSystem::kMirror, QStringLiteral("Mirror"), CameraControl::Boolean, 0, 1, 1, 0, {}};
    return {brightness, mirror};
  }
  std::optional<int> value(std::uint32_t id) override {
    std::lock_guard lock(settings_->mutex);
    if (id == TestCameraSystem::kBrightness) return settings_->brightness;
    if (id == TestCameraSystem::kMirror) return settings_->mirror;
    return std::nullopt;
  }
  bool setValue(std::uint32_t id, int value) override {
    std::lock_guard lock(settings_->mutex);
    // A value out of range is refused, not clamped: 256 leaves the brightness as it was and
    // returns false.
    if (id == TestCameraSystem::kBrightness && value >= 0 && value <= 255) {
      settings_->brightness = value;
      return true;
    }
    if (id == TestCameraSystem::kMirror && (value == 0 || value == 1)) {
      settings_->mirror = value;
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<TestCameraSystem::Settings> settings_;
};

class TestCameraStream : public CameraStream {
 public:
  TestCameraStream(QSize size, int fps, std::shared_ptr<TestCameraSystem::Settings> settings)
      : CameraStream(size, fps), settings_(std::move(settings)) {}
  ~TestCameraStream() override { stop(); }

 protected:
  bool grab(QImage& frame, std::stop_token stop) override {
    // At 30 fps a frame is due 33 ms after the last one. The wait sleeps in steps of 5 ms to
    // notice a stop request, and last_ is then set to the actual time, so a late frame is not
    // followed by a burst.
    const auto due = last_ + std::chrono::milliseconds(1000 / std::max(fps(), 1));
    while (std::chrono::steady_clock::now() < due) {
      if (stop.stop_requested()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    last_ = std::chrono::steady_clock::now();
    int brightness, mirror;
    {
      // Copies both values so that the drawing runs without the lock and one frame uses a single
      // setting throughout.
      std::lock_guard lock(settings_->mutex);
      brightness = settings_->brightness;
      mirror = settings_->mirror;
    }
    // Colour bars that move one step to the right with every frame.
    static const QRgb bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    QImage picture(size(), QImage::Format_RGB32);
    const int barWidth = std::max(size().width() / 8, 1);
    for (int x = 0; x < size().width(); ++x) {
      // At a width of 160 a bar is 20 columns wide. Each frame shifts the pattern by 4 columns, so
      // five frames shift it by one whole bar.
      const int bar = ((x + count_ * 4) / barWidth) % 8;
      const QRgb c = bars[bar];
      const QRgb shown = qRgb(qRed(c) * brightness / 255, qGreen(c) * brightness / 255, qBlue(c) * brightness / 255);
      const int column = mirror ? size().width() - 1 - x : x;
      for (int y = 0; y < size().height(); ++y) reinterpret_cast<QRgb*>(picture.scanLine(y))[column] = shown;
    }
    ++count_;
    frame = picture;
    return true;
  }

 private:
  std::shared_ptr<TestCameraSystem::Settings> settings_;
  std::chrono::steady_clock::time_point last_{};
  int count_ = 0;
};

}  // namespace

TestCameraSystem::TestCameraSystem(QStringList names) : names_(std::move(names)) {
  // One Settings per name, at the same index. The controls and streams opened on a camera share
  // it, so a changed value shows in the next frame drawn, and it lives on while one of them holds
  // it.
  for (qsizetype i = 0; i < names_.size(); ++i) settings_.push_back(std::make_shared<Settings>());
}

TestCameraSystem::~TestCameraSystem() = default;

std::vector<QSize> TestCameraSystem::offeredSizes() {
  return {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {1280, 720}};
}

std::unique_ptr<CameraControls> TestCameraSystem::openControls(int index) {
  if (index < 0 || index >= names_.size()) return nullptr;
  return std::make_unique<TestCameraControls>(settings_[static_cast<std::size_t>(index)]);
}

std::unique_ptr<CameraStream> TestCameraSystem::openStream(int index, QSize asked, int fps, QString* error) {
  if (index < 0 || index >= names_.size()) {
    if (error) *error = QStringLiteral("no such camera");
    return nullptr;
  }
  return std::make_unique<TestCameraStream>(nearestSize(offeredSizes(), asked), fps, settings_[static_cast<std::size_t>(index)]);
}

// Reads through the same code as the controls. An unknown id gives -1; a camera index out of range
// makes at() throw.
int TestCameraSystem::value(int camera, std::uint32_t id) const {
  return TestCameraControls(settings_.at(static_cast<std::size_t>(camera))).value(id).value_or(-1);
}

}  // namespace platform
