/*
 * Parses a Drive `fields` string into a tree of FieldMask nodes, then uses that tree to trim JSON
 * answers. Each node has an all flag for "*" and a map of named children. A null child means the
 * whole field, and a non-null child holds a sub-selection parsed from "name(...)" or "name/...".
 * FieldMaskParser walks the text with a single cursor, recursing into parentheses and slashes.
 * apply() and unknownField() then walk the finished tree.
 */
#include "tools/fakedrive/FieldMask.h"

#include <QJsonArray>

namespace fakedrive {

namespace {

// A dot counts as a name character, so "a.b" is read as one field name, not a path.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

}  // namespace

// Recursive-descent parser that moves one shared cursor, m_pos, through the text; a nested list
// and its caller continue from the same position.
class FieldMaskParser {
public:
    explicit FieldMaskParser(const QString& text) : m_text(text) {}

    // With `nested`, the list must end at ')', which is consumed; at top level it must end at the
    // end of the text, and any ')' there is an error.
    bool parseList(FieldMask* mask, bool nested, QString* error)
    {
        while (true) {
            skipSpaces();
            if (!parseItem(mask, error))
                return false;
            skipSpaces();
            if (m_pos >= m_text.size()) {
                if (nested) {
                    *error = "missing ')'";
                    return false;
                }
                return true;
            }
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (c == QLatin1Char(')') && nested) {
                ++m_pos;
                return true;
            }
            *error = QStringLiteral("unexpected '%1'").arg(c);
            return false;
        }
    }

private:
    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool parseItem(FieldMask* mask, QString* error)
    {
        // "*" sets all at this level and can sit beside named children, as in "*,files(id)": every
        // field is kept, and files is trimmed.
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('*')) {
            ++m_pos;
            mask->m_all = true;
            return true;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        if (name.isEmpty()) {
            *error = "empty field name";
            return false;
        }
        auto& children = mask->m_children;
        skipSpaces();
        const QChar c = m_pos < m_text.size() ? m_text.at(m_pos) : QChar();
        if (c != QLatin1Char('(') && c != QLatin1Char('/')) {
            // A later bare name also replaces an earlier sub-mask, so "files(id),files" keeps the
            // whole of files.
            children.insert(name, nullptr);  // the whole field wins over any sub-selection
            return true;
        }
        ++m_pos;
        // When the field was already named whole, the sub-selection is still parsed to check its
        // syntax, but it is not stored; "files,files(id)" keeps all of files. Repeated
        // sub-selections share one node, so "files(id),files(name)" selects both.
        const bool hadWhole = children.contains(name) && !children.value(name);
        std::shared_ptr<FieldMask> sub = children.value(name);
        if (!sub)
            sub = std::make_shared<FieldMask>();
        if (c == QLatin1Char('(')) {
            if (!parseList(sub.get(), true, error))
                return false;
        } else {
            skipSpaces();
            if (!parseItem(sub.get(), error))
                return false;
        }
        if (!hadWhole)
            children.insert(name, sub);
        return true;
    }

    // Holds a reference, so the text must outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
};

std::optional<FieldMask> FieldMask::parse(const QString& text, QString* error)
{
    FieldMask mask;
    // A string that is empty or only whitespace is an error, not "select nothing".
    if (text.trimmed().isEmpty()) {
        *error = "empty fields";
        return std::nullopt;
    }
    FieldMaskParser parser(text);
    if (!parser.parseList(&mask, false, error))
        return std::nullopt;
    return mask;
}

FieldMask FieldMask::all()
{
    FieldMask mask;
    mask.m_all = true;
    return mask;
}

const FieldMask* FieldMask::child(const QString& field) const
{
    const auto it = m_children.find(field);
    return it == m_children.end() ? nullptr : it->get();
}

QJsonObject FieldMask::apply(const QJsonObject& object) const
{
    // Without named children, "*" returns the object unchanged.
    if (m_all && m_children.isEmpty())
        return object;
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto child = m_children.find(it.key());
        if (child == m_children.end()) {
            // Keys the mask does not name are kept only under "*".
            if (m_all)
                out.insert(it.key(), it.value());
            continue;
        }
        const FieldMask* sub = child->get();
        if (!sub) {
            out.insert(it.key(), it.value());
        } else if (it.value().isObject()) {
            out.insert(it.key(), sub->apply(it.value().toObject()));
        } else if (it.value().isArray()) {
            QJsonArray items;
            for (const QJsonValue& v : it.value().toArray())
                items.append(v.isObject() ? QJsonValue(sub->apply(v.toObject())) : v);
            out.insert(it.key(), items);
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

// Returns the first unknown name in key order, because the map is sorted. A sub-mask gives a path
// such as "files/size". Nested sets are checked only one level down, since the inner call gets no
// nested map.
QString FieldMask::unknownField(const QSet<QString>& known, const QMap<QString, QSet<QString>>& nested) const
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (!known.contains(it.key()))
            return it.key();
        if (it->get() && nested.contains(it.key())) {
            const QString inner = it->get()->unknownField(nested.value(it.key()));
            if (!inner.isEmpty())
                return it.key() + "/" + inner;
        }
    }
    return {};
}

}  // namespace fakedrive
