#pragma once
// The widget's declaration: kind, configuration intent, provider, entry view, names and
// families. Building it makes the shared icon builder, which starts drawing the icons. While
// it lives, a network that comes back reloads the widget's timelines: an entry made offline
// would otherwise say "No files" until its date. Main thread.

#include "platform/widgetkit/WidgetConfiguration.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <functional>
#include <memory>

class Provider;

class DriveTovraWidget : public QObject {
public:
    explicit DriveTovraWidget(QObject* parent = nullptr);
    ~DriveTovraWidget() override;

    platform::widgetkit::WidgetConfiguration body() const;
    const std::shared_ptr<Provider>& provider() const { return m_provider; }

    // How a reload of the widget's kind is asked for; the widget host's bus method by default.
    std::function<void(const QString& kind)> reloadTimelines;

private:
    void networkConnectionDidChange();

    std::shared_ptr<Provider> m_provider;
    platform::NotificationCenter::Token m_networkObserver = 0;
    bool m_wasConnected = false;
};
