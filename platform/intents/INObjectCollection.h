#pragma once
// The options a handler offers for a parameter, in sections that may carry a title.

#include <QList>
#include <QString>
#include <optional>

namespace platform::intents {

template <class T>
struct INObjectSection {
    std::optional<QString> title;
    QList<T> items;
};

template <class T>
class INObjectCollection {
public:
    // One section without a title.
    explicit INObjectCollection(QList<T> items) : m_sections{INObjectSection<T>{std::nullopt, std::move(items)}} {}
    explicit INObjectCollection(QList<INObjectSection<T>> sections) : m_sections(std::move(sections)) {}

    const QList<INObjectSection<T>>& sections() const { return m_sections; }
    QList<T> allItems() const
    {
        QList<T> items;
        for (const auto& section : m_sections)
            items += section.items;
        return items;
    }

private:
    QList<INObjectSection<T>> m_sections;
};

}  // namespace platform::intents
