#pragma once
// Reaching the demo's widgets from the user's thread while the demo runs under the Qt host.
#include <QApplication>
#include <QWidget>
#include <functional>

#include "app/demo_fixture.h"

namespace qv::testing {

inline void OnGui(const std::function<void()>& f) { QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection); }

// Polls `check` on the GUI thread for up to ten seconds.
inline bool GuiEventually(const std::function<bool()>& check) {
  return WaitUntil([&] {
    bool ok = false;
    OnGui([&] { ok = check(); });
    return ok;
  }, 10000);
}

inline QWidget* TopLevelStartingWith(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
  return nullptr;
}

template <class T>
T* ChildWithText(QWidget* top, const QString& text) {
  if (!top) return nullptr;
  for (T* c : top->findChildren<T*>())
    if (c->text() == text) return c;
  return nullptr;
}

}  // namespace qv::testing
