#pragma once
// The widget's timeline provider: one entry with the chosen account's Recent, Starred or
// Shared files, dated 15 minutes ahead, reloaded when it is reached. The host calls it on
// the main thread; the list's completion, and with it the timeline's, runs where the data
// layer answers.

#include "widget/SimpleEntry.h"

#include "app/shared/User.h"
#include "platform/widgetkit/TimelineProvider.h"

#include <QDateTime>
#include <functional>
#include <memory>

class CoordinatorModel;
class IconDocumentBuilder;

namespace widget {
class GeneralModel;
}

class Provider : public platform::widgetkit::TimelineProvider {
public:
    Provider(IconDocumentBuilder* icons_, widget::GeneralModel* model_) : icons(icons_), model(model_) {}

    IconDocumentBuilder* icons;
    widget::GeneralModel* model;
    // The clock entries are dated by.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    Entry placeholder(const platform::widgetkit::TimelineProviderContext& context) override;
    void getSnapshot(const platform::intents::INIntent& configuration,
                     const platform::widgetkit::TimelineProviderContext& context,
                     std::function<void(Entry)> completion) override;
    void getTimeline(const platform::intents::INIntent& configuration,
                     const platform::widgetkit::TimelineProviderContext& context,
                     std::function<void(platform::widgetkit::Timeline)> completion) override;

    void loadTimeline(const ConfigurationIntent& configuration,
                      std::function<void(platform::widgetkit::Timeline)> completion);
    std::optional<User> chooseUser(const ConfigurationIntent& configuration) const;
    QList<std::shared_ptr<CoordinatorModel>> coordinators(const QString& email) const;
    void makeTimeline(std::optional<QList<KQProviderItem>> items, const ConfigurationIntent& configuration,
                      const std::function<void(platform::widgetkit::Timeline)>& completion) const;
};
