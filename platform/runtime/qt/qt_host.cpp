// The Qt host: the GUI thread's side of the runtime's windows, and running a program under it.
#include "runtime/qt/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <map>
#include <memory>
#include <thread>

#include "runtime/host.h"
#include "runtime/qt/display_probe.h"
#include "runtime/qt/host_look.h"
#include "runtime/qt/host_window.h"

namespace rt {

using namespace detail;

namespace {

// Lives on the GUI thread. The runtime calls WindowChanged and CursorMoved from any thread with its
// lock held; both only queue work for the GUI thread.
class QtHost : public QObject, public WindowHost {
 public:
  QtHost() {
    cursorPoll_.setInterval(15);
    connect(&cursorPoll_, &QTimer::timeout, this, [this] {
      // The pointer is read here, on the GUI thread, so GetCursorPos elsewhere never asks Qt.
      const QPoint p = QCursor::pos();
      if (p != lastCursor_) {
        lastCursor_ = p;
        ReportCursorPos(p.x(), p.y());
      }
    });
    cursorPoll_.start();
  }
  ~QtHost() override { windows_.clear(); }

  void WindowChanged(win::HWND hwnd, std::shared_ptr<std::atomic<int>> pending) override {
    QMetaObject::invokeMethod(this, [this, hwnd, pending] { Update(hwnd, *pending); }, Qt::QueuedConnection);
  }

  void CursorMoved(int x, int y) override {
    QMetaObject::invokeMethod(this, [this, x, y] {
      lastCursor_ = QPoint(x, y);
      QCursor::setPos(x, y);
    }, Qt::QueuedConnection);
  }

 private:
  void Update(win::HWND hwnd, std::atomic<int>& pending) {
    const int changes = pending.exchange(0);  // later changes queue a fresh update
    WindowModel model;
    if (!ReadWindowModel(hwnd, model)) {
      windows_.erase(hwnd);
      return;
    }
    auto& w = windows_[hwnd];
    if (!w) w = std::make_unique<qthost::HostWindow>(hwnd);
    if (changes & HostChangeState || !w->isVisible()) w->Apply(model);
    else if (changes & HostChangeSurface) w->update();
  }

  std::map<win::HWND, std::unique_ptr<qthost::HostWindow>> windows_;
  QTimer cursorPoll_;
  QPoint lastCursor_;
};

// Qt 6.4's Wayland client can deadlock while the application is destroyed: the display's
// destructor waits for its reader thread, which sits in wl_display_read_events for a read the GUI
// thread prepared and will not finish. It struck about one run in eighty on a loaded machine,
// after the program had ended and every window had gone, and left the process hanging. Under
// Wayland the application is therefore kept until the process ends; the compositor sees the
// connection close then. Every other platform's application is destroyed as usual.
QApplication* keptApplication = nullptr;  // reachable, so leak checkers do not count it

void KeepOrDestroy(std::unique_ptr<QApplication> app) {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    keptApplication = app.release();
    return;
  }
  app.reset();
}

bool RunAsDisplayHost(int argc, char** argv, ProgramMain programMain, int* exitCode) {
  if (QCoreApplication::instance() || !programMain) return false;
  *exitCode = RunUnderQtHost(argc, argv, programMain);
  return true;
}

}  // namespace

void UseQtHost() { SetDisplayHostRunner(&RunAsDisplayHost, &qthost::CanOpenQtDisplayHere); }

int RunUnderQtHost(int argc, char** argv, ProgramMain programMain) {
  if (QCoreApplication::instance() || !programMain) return -1;
  static int qtArgc;  // Qt keeps a reference to it for the application's life
  qtArgc = argc;
  auto owned = std::make_unique<QApplication>(qtArgc, argv);
  QApplication& app = *owned;
  QApplication::setQuitOnLastWindowClosed(false);  // the program ends, not its windows
  qthost::ApplyHostLook();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    ReportScreenGeometry(screen->size().width(), screen->size().height(), work.x(), work.y(), work.width(),
                         work.height());
  }
  int code = 0;
  {
    QtHost host;
    SetWindowHost(&host);
    std::thread program([&] {
      code = programMain();
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    program.join();
    SetWindowHost(nullptr);  // no more calls into the host before it goes
  }
  KeepOrDestroy(std::move(owned));
  return code;
}

}  // namespace rt
