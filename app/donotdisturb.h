// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

// Whether the desktop asks programs not to disturb: GNOME's banners off, the
// notification server inhibited (Plasma), xfce4-notifyd's "Do not disturb",
// dunst paused. Followed by their signals; never blocks the thread it lives
// on. Interface thread only.
class DoNotDisturb : public QObject {
    Q_OBJECT

public:
    explicit DoNotDisturb(QObject* parent = nullptr);
    ~DoNotDisturb() override;

    bool Active() const; // any source says so

signals:
    void activeChanged(bool active); // only on a change of Active()

private:
    class Sources;

    // What the sources say now; emits activeChanged when that changed.
    void Recheck();

    std::unique_ptr<Sources> sources;
    bool active = false;
};
