#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform {

// A setting of a camera that the user may change while it runs.
struct CameraControl {
  enum Type { Integer, Boolean, Menu };
  std::uint32_t id = 0;
  QString name;
  Type type = Integer;
  int minimum = 0;
  int maximum = 0;
  int step = 1;
  int defaultValue = 0;
  QStringList items;  // Menu: the text of each value from minimum on
};

// The settings of one camera; the camera keeps what is set.
class CameraControls {
 public:
  virtual ~CameraControls() = default;
  virtual std::vector<CameraControl> list() = 0;
  virtual std::optional<int> value(std::uint32_t id) = 0;
  virtual bool setValue(std::uint32_t id, int value) = 0;
};

// The frames of one camera at one size, grabbed on a thread of its own. Only
// the newest frame is kept: frameReady() tells the owner's thread once, and
// again only after it took the frame, so a slow owner never falls behind.
class CameraStream : public QObject {
  Q_OBJECT

 public:
  ~CameraStream() override;

  QSize size() const { return size_; }
  void start();
  void stop();
  QImage takeFrame();

 signals:
  void frameReady();

 protected:
  CameraStream(QSize size, int fps) : size_(size), fps_(fps) {}
  int fps() const { return fps_; }
  // Blocks until the next frame; false when the camera failed (grabbing ends).
  virtual bool grab(QImage& frame, std::stop_token stop) = 0;
  virtual bool startDevice() { return true; }
  virtual void stopDevice() {}

 private:
  QSize size_;
  int fps_;
  std::jthread thread_;
  std::mutex mutex_;
  QImage newest_;
  std::atomic<bool> told_{false};
};

// The cameras of the machine.
class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  // Read anew on every call.
  virtual QStringList names() = 0;
  virtual std::unique_ptr<CameraControls> openControls(int index) = 0;
  // Frames at the size the camera offers nearest to `asked`; nullptr, with the
  // reason in `error`, when the camera cannot give them.
  virtual std::unique_ptr<CameraStream> openStream(int index, QSize asked, int fps, QString* error) = 0;
};

// The system every module uses: the V4L2 cameras of /dev unless a test has set
// another.
CameraSystem& cameraSystem();
// nullptr puts the system's cameras back. The one set must outlive its use.
void setCameraSystem(CameraSystem* system);

// The V4L2 capture devices ("video0", "video1", ...) of a folder.
class V4l2CameraSystem : public CameraSystem {
 public:
  explicit V4l2CameraSystem(QString folder = QStringLiteral("/dev"));
  QStringList names() override;
  std::unique_ptr<CameraControls> openControls(int index) override;
  std::unique_ptr<CameraStream> openStream(int index, QSize asked, int fps, QString* error) override;

 private:
  struct Node {
    QString path;
    QString name;
  };
  std::vector<Node> nodes();
  QString folder_;
};

// Test cameras: a moving pattern of colour bars at any size they offer, with
// the settings "Brightness" (0..255) and "Mirror".
class TestCameraSystem : public CameraSystem {
 public:
  static constexpr std::uint32_t kBrightness = 1;
  static constexpr std::uint32_t kMirror = 2;

  explicit TestCameraSystem(QStringList names);
  ~TestCameraSystem() override;
  QStringList names() override { return names_; }
  std::unique_ptr<CameraControls> openControls(int index) override;
  std::unique_ptr<CameraStream> openStream(int index, QSize asked, int fps, QString* error) override;

  static std::vector<QSize> offeredSizes();
  int value(int camera, std::uint32_t id) const;

  struct Settings;

 private:
  QStringList names_;
  std::vector<std::shared_ptr<Settings>> settings_;
};

// The offered size nearest to the one asked (by the sum of the differences in
// width and height; the first of equals); an invalid size when none is offered.
QSize nearestSize(const std::vector<QSize>& offered, QSize asked);
// A picture from YUYV (YUV 4:2:2, BT.601 limited range).
QImage yuyvToImage(const unsigned char* data, QSize size, int bytesPerLine);

}  // namespace platform
