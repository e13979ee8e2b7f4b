/*
 * Builds the widget's configuration around one shared provider and, while the object lives,
 * watches for network changes so it can reload the widget's timelines. The constructor records the
 * starting connection state and registers an observer delivered on the main thread. The destructor
 * removes that observer again, because its callback captures this. body() gives the host factories
 * for the intent and the entry view, and makes a new view on each call.
 */
#include "widget/DriveTovraWidget.h"

#include "widget/DriveTovraWidgetEntryView.h"
#include "widget/GeneralModel.h"
#include "widget/Provider.h"
#include "widget/WidgetStrings.h"
#include "widget/intent/ConfigurationIntent.h"

#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/Notifications.h"
#include "platform/WidgetCenter.h"

#include <QCoreApplication>

using platform::widgetkit::WidgetFamily;

DriveTovraWidget::DriveTovraWidget(QObject* parent)
    : QObject(parent),
      reloadTimelines([](const QString& kind) { platform::WidgetCenter::reloadTimelines(kind); }),
      m_provider(std::make_shared<Provider>(&IconDocumentBuilder::shared(), &widget::GeneralModel::shared())),
      m_wasConnected(GDatabaseManager::areWeConnected())
{
    m_networkObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(Notifications::KQNetworkConnectionDidChange), this,
        [this](const platform::Notification&) { networkConnectionDidChange(); },
        platform::NotificationCenter::Delivery::MainThread);
}

DriveTovraWidget::~DriveTovraWidget()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_networkObserver);
}

platform::widgetkit::WidgetConfiguration DriveTovraWidget::body() const
{
    platform::widgetkit::WidgetConfiguration configuration;
    configuration.kind = QString::fromLatin1(WidgetStrings::kKind);
    configuration.intent = [](const QJsonObject& coder) { return ConfigurationIntent(coder); };
    configuration.intentDefinition = ConfigurationIntent::definition();
    configuration.provider = m_provider;
    configuration.content = [](const platform::widgetkit::TimelineEntry& entry, WidgetFamily family, QWidget* parent) {
        // Entries of any other type get no view: the factory returns null instead of using the
        // wrong type.
        const auto* simple = dynamic_cast<const SimpleEntry*>(&entry);
        return simple ? new DriveTovraWidgetEntryView(*simple, family, parent) : nullptr;
    };
    configuration.configurationDisplayName = QString::fromLatin1(WidgetStrings::kDisplayName);
    configuration.description = QCoreApplication::translate("DriveTovraWidget", WidgetStrings::kDescription);
    configuration.supportedFamilies = {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
    return configuration;
}

void DriveTovraWidget::networkConnectionDidChange()
{
    const bool connected = GDatabaseManager::areWeConnected();
    // Only a change from disconnected to connected reloads. Staying connected, losing the network,
    // or a repeated notice with no change does nothing, because m_wasConnected is updated on every
    // call.
    const bool cameBack = connected && !m_wasConnected;
    m_wasConnected = connected;
    if (cameBack && reloadTimelines)
        reloadTimelines(QString::fromLatin1(WidgetStrings::kKind));
}
