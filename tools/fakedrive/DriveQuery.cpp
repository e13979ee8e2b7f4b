/*
 * Parses a Drive-style search query into a tree of shared, immutable Node values and evaluates
 * that tree against fake files. DriveQuery::parse first turns the whole string into tokens, then
 * runs a recursive-descent Parser that builds Or over And over Not, parenthesised groups and
 * single terms; on failure it writes the first error message into the caller's string and returns
 * nullopt. matches walks the tree with evaluate for one account and file, and an empty query
 * matches every file. candidateParents reads the same tree for parent ids, exactly as written in
 * the query, one of which any matching file must have, so a caller can narrow a search before
 * testing each file.
 */
#include "tools/fakedrive/DriveQuery.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <vector>

namespace fakedrive {

// One struct serves every kind, and which fields hold meaning depends on kind. And and Or always
// get at least two children, because the parser builds them only when an "and" or "or" follows.
// Not gets exactly one child, and leaf kinds get none.
struct DriveQuery::Node {
    enum class Kind { And, Or, Not, In, Compare, Contains, SharedWithMe, Has };
    Kind kind;
    std::vector<std::shared_ptr<const Node>> children;
    QString field;      // In: parents/owners/writers/readers; Compare/Contains/Has: the field
    QString op;         // Compare: = != < <= > >=; Has: the key
    QString text;       // string operand
    // Set to true for a bare sharedWithMe term; for Compare on a boolean field it holds the value
    // after the operator.
    bool flag = false;  // boolean operand
    QDateTime time;     // date operand
};

namespace {

using Node = DriveQuery::Node;
using NodePtr = std::shared_ptr<const Node>;

struct Token {
    enum class Type { Word, String, Op, LParen, RParen, LBrace, RBrace, End } type;
    QString text;
    // Character offset of the token's first character in the query; for a string token this is the
    // opening quote. Error messages report it.
    qsizetype pos = 0;
};

// Makes a single left-to-right pass over the query. On success the list always ends with one End
// token. On error it returns false with the message set, and out may already hold some tokens.
// Numbers and other symbols are rejected, so dates and values must be quoted.
bool tokenize(const QString& q, std::vector<Token>* out, QString* error)
{
    qsizetype i = 0;
    while (i < q.size()) {
        const QChar c = q.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            out->push_back({c == QLatin1Char('(') ? Token::Type::LParen : Token::Type::RParen, QString(c), i});
            ++i;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out->push_back({c == QLatin1Char('{') ? Token::Type::LBrace : Token::Type::RBrace, QString(c), i});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype start = i++;
            QString value;
            bool closed = false;
            while (i < q.size()) {
                const QChar d = q.at(i);
                if (d == QLatin1Char('\\')) {
                    if (i + 1 >= q.size() || (q.at(i + 1) != QLatin1Char('\'') && q.at(i + 1) != QLatin1Char('\\'))) {
                        *error = QStringLiteral("invalid escape at %1").arg(i);
                        return false;
                    }
                    value += q.at(i + 1);
                    i += 2;
                } else if (d == QLatin1Char('\'')) {
                    closed = true;
                    ++i;
                    break;
                } else {
                    value += d;
                    ++i;
                }
            }
            if (!closed) {
                *error = QStringLiteral("unterminated string at %1").arg(start);
                return false;
            }
            out->push_back({Token::Type::String, value, start});
        } else if (c == QLatin1Char('=') || c == QLatin1Char('!') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            const qsizetype start = i;
            QString op(c);
            ++i;
            if (i < q.size() && q.at(i) == QLatin1Char('=')) {
                op += QLatin1Char('=');
                ++i;
            }
            // A lone '!' is rejected, while "!=" passes.
            if (op == QLatin1String("!")) {
                *error = QStringLiteral("unexpected '!' at %1").arg(start);
                return false;
            }
            out->push_back({Token::Type::Op, op, start});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < q.size() && (q.at(i).isLetterOrNumber() || q.at(i) == QLatin1Char('_')))
                ++i;
            out->push_back({Token::Type::Word, q.mid(start, i - start), start});
        } else {
            *error = QStringLiteral("unexpected '%1' at %2").arg(c).arg(i);
            return false;
        }
    }
    out->push_back({Token::Type::End, QString(), q.size()});
    return true;
}

// Accepts a date alone (read as midnight) or a date with a time, an optional fraction and an
// optional zone, and returns the instant normalised to UTC.
std::optional<QDateTime> parseTime(const QString& text)
{
    // RFC 3339; a missing offset means UTC, as Drive reads it.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:\d{2})?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The fraction is cut or padded to milliseconds: ".5" gives "500", so 500 ms, and ".123456"
    // gives 123 ms.
    const int msec = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    // Values that match the pattern but not the calendar or clock, such as month 13 or hour 25,
    // are rejected here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone != QLatin1String("Z"))
        offset = (zone.at(0) == QLatin1Char('-') ? -1 : 1) * (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

// The parser is recursive descent with precedence not, then and, then or. Keywords are matched
// case-insensitively through isWord, but field names and the collections after "in" are
// case-sensitive.
class Parser {
public:
    Parser(std::vector<Token> tokens, QString* error) : m_tokens(std::move(tokens)), m_error(error) {}

    NodePtr parseAll()
    {
        NodePtr node = parseOr();
        // Catches leftovers such as "trashed = false starred = true", where the missing "and"
        // leaves "starred" unread.
        if (node && peek().type != Token::Type::End)
            return fail(QStringLiteral("unexpected '%1'").arg(peek().text));
        return node;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    // Never moves past the End token, so reading beyond the end keeps returning End instead of
    // indexing out of range.
    const Token& next() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }
    bool isWord(const Token& t, const char* w) const
    {
        return t.type == Token::Type::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    NodePtr fail(const QString& message)
    {
        // Keeps only the first message; the outer callers that unwind after a failure then leave
        // it unchanged. The position is that of the current token, which is usually just after the
        // one that was rejected.
        if (m_error->isEmpty())
            *m_error = QStringLiteral("%1 at %2").arg(message).arg(peek().pos);
        return nullptr;
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        if (!left)
            return nullptr;
        if (!isWord(peek(), "or"))
            return left;
        // Builds one flat node, so "a or b or c" becomes a single Or with three children instead
        // of nested pairs.
        auto node = std::make_shared<Node>(Node{Node::Kind::Or, {left}, {}, {}, {}, false, {}});
        while (isWord(peek(), "or")) {
            next();
            NodePtr right = parseAnd();
            if (!right)
                return nullptr;
            node->children.push_back(right);
        }
        return node;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseUnary();
        if (!left)
            return nullptr;
        if (!isWord(peek(), "and"))
            return left;
        auto node = std::make_shared<Node>(Node{Node::Kind::And, {left}, {}, {}, {}, false, {}});
        while (isWord(peek(), "and")) {
            next();
            NodePtr right = parseUnary();
            if (!right)
                return nullptr;
            node->children.push_back(right);
        }
        return node;
    }

    NodePtr parseUnary()
    {
        if (isWord(peek(), "not")) {
            next();
            NodePtr inner = parseUnary();
            if (!inner)
                return nullptr;
            // "not not x" nests two Not nodes; each negation is kept as its own node.
            return std::make_shared<Node>(Node{Node::Kind::Not, {inner}, {}, {}, {}, false, {}});
        }
        if (peek().type == Token::Type::LParen) {
            next();
            NodePtr inner = parseOr();
            if (!inner)
                return nullptr;
            if (peek().type != Token::Type::RParen)
                return fail(QStringLiteral("missing ')'"));
            next();
            // Parentheses only group and add no node of their own.
            return inner;
        }
        return parseTerm();
    }

    NodePtr parseTerm()
    {
        const Token first = next();
        // A leading string can only start an "'value' in collection" term.
        if (first.type == Token::Type::String) {
            if (!isWord(peek(), "in"))
                return fail(QStringLiteral("expected 'in'"));
            next();
            const Token field = next();
            static const QStringList collections = {"parents", "owners", "writers", "readers"};
            if (field.type != Token::Type::Word || !collections.contains(field.text))
                return fail(QStringLiteral("expected parents, owners, writers or readers"));
            return std::make_shared<Node>(Node{Node::Kind::In, {}, field.text, {}, first.text, false, {}});
        }
        if (first.type != Token::Type::Word)
            return fail(QStringLiteral("expected a query term"));
        const QString field = first.text;
        static const QStringList stringFields = {"name", "mimeType"};
        static const QStringList boolFields = {"trashed", "starred", "sharedWithMe"};
        static const QStringList timeFields = {"modifiedTime", "viewedByMeTime", "createdTime", "sharedWithMeTime"};
        // A bare sharedWithMe becomes its own kind; followed by an operator, it falls through to
        // the boolean comparison below.
        if (field == QLatin1String("sharedWithMe") && peek().type != Token::Type::Op)
            return std::make_shared<Node>(Node{Node::Kind::SharedWithMe, {}, field, {}, {}, true, {}});
        if ((field == QLatin1String("properties") || field == QLatin1String("appProperties")) && isWord(peek(), "has"))
            return parseHas(field);
        if (isWord(peek(), "contains")) {
            next();
            // fullText is accepted only with "contains"; it is not in stringFields, so "fullText =
            // 'x'" ends as an unknown field.
            if (field != QLatin1String("fullText") && !stringFields.contains(field))
                return fail(QStringLiteral("'contains' is not supported for %1").arg(field));
            const Token value = next();
            if (value.type != Token::Type::String)
                return fail(QStringLiteral("expected a string"));
            return std::make_shared<Node>(Node{Node::Kind::Contains, {}, field, {}, value.text, false, {}});
        }
        // The operator and value are consumed before the field is checked, so an unknown field is
        // reported at a position after its value.
        const Token op = next();
        if (op.type != Token::Type::Op)
            return fail(QStringLiteral("expected an operator after %1").arg(field));
        const Token value = next();
        if (stringFields.contains(field)) {
            if (op.text != QLatin1String("=") && op.text != QLatin1String("!="))
                return fail(QStringLiteral("operator %1 is not supported for %2").arg(op.text, field));
            if (value.type != Token::Type::String)
                return fail(QStringLiteral("expected a string"));
            return std::make_shared<Node>(Node{Node::Kind::Compare, {}, field, op.text, value.text, false, {}});
        }
        if (boolFields.contains(field)) {
            if (op.text != QLatin1String("=") && op.text != QLatin1String("!="))
                return fail(QStringLiteral("operator %1 is not supported for %2").arg(op.text, field));
            if (!isWord(value, "true") && !isWord(value, "false"))
                return fail(QStringLiteral("expected true or false"));
            const bool flag = isWord(value, "true");
            return std::make_shared<Node>(Node{Node::Kind::Compare, {}, field, op.text, {}, flag, {}});
        }
        // Time fields allow every operator the tokenizer produces, and the operand must be a
        // quoted date that parseTime accepts.
        if (timeFields.contains(field)) {
            if (value.type != Token::Type::String)
                return fail(QStringLiteral("expected a date string"));
            const auto time = parseTime(value.text);
            if (!time)
                return fail(QStringLiteral("invalid date '%1'").arg(value.text));
            return std::make_shared<Node>(Node{Node::Kind::Compare, {}, field, op.text, {}, false, *time});
        }
        return fail(QStringLiteral("unknown field %1").arg(field));
    }

    // `{ key='k' and value='v' }` after "properties has" or "appProperties has".
    NodePtr parseHas(const QString& field)
    {
        next();
        // Consumes a token even when it does not match. The words "key" and "value" must match
        // exactly, while "and" goes through isWord and ignores case.
        const auto expect = [this](Token::Type type, const char* word) {
            const Token t = next();
            return t.type == type && (!word || t.text == QLatin1String(word));
        };
        if (!expect(Token::Type::LBrace, nullptr) || !expect(Token::Type::Word, "key") || !expect(Token::Type::Op, "="))
            return fail(QStringLiteral("expected { key='...' and value='...' }"));
        const Token key = next();
        if (key.type != Token::Type::String || !isWord(next(), "and") || !expect(Token::Type::Word, "value")
            || !expect(Token::Type::Op, "="))
            return fail(QStringLiteral("expected { key='...' and value='...' }"));
        const Token value = next();
        if (value.type != Token::Type::String || !expect(Token::Type::RBrace, nullptr))
            return fail(QStringLiteral("expected { key='...' and value='...' }"));
        return std::make_shared<Node>(Node{Node::Kind::Has, {}, field, key.text, value.text, false, {}});
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    QString* m_error;
};

// Words of a text, lower-cased: runs of letters and digits.
QStringList words(const QString& text)
{
    // Anything other than a letter or digit splits words, so "Report_v2.pdf" gives report, v2 and
    // pdf.
    QStringList out;
    QString current;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            current += c.toLower();
        } else if (!current.isEmpty()) {
            out.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

// Drive matches `name contains` as a prefix of the name or of one of its words.
bool nameContains(const QString& name, const QString& term)
{
    // An empty term matches every name.
    if (term.isEmpty())
        return true;
    const QString lowerName = name.toLower();
    const QString lowerTerm = term.toLower();
    // Searching again from at + 1 lets every occurrence be tested. With name "Annual Report",
    // "rep" is found at 7 after a space and matches, while "port" is found only at 9 after 'e' and
    // does not match.
    for (qsizetype at = lowerName.indexOf(lowerTerm); at >= 0; at = lowerName.indexOf(lowerTerm, at + 1)) {
        if (at == 0 || !lowerName.at(at - 1).isLetterOrNumber())
            return true;
    }
    return false;
}

// `fullText contains` matches whole words of the name, description and text content.
bool fullTextContains(const FakeFile& file, const QString& term)
{
    // Every word of the term must appear as a whole word, in any order. A term with no words, such
    // as "!!", matches nothing, unlike nameContains.
    const QStringList wanted = words(term);
    if (wanted.isEmpty())
        return false;
    QString text = file.name + QLatin1Char(' ') + file.description;
    // Content larger than 1 MiB (1048576 bytes) is left out of the search; smaller content is
    // decoded as UTF-8.
    if (file.content.size() <= 1024 * 1024)
        text += QLatin1Char(' ') + QString::fromUtf8(file.content);
    const QStringList have = words(text);
    for (const QString& w : wanted)
        if (!have.contains(w))
            return false;
    return true;
}

bool isOwnedBy(const FakeFile& file, const QString& email)
{
    for (const FakeUser& owner : file.owners)
        if (owner.emailAddress == email)
            return true;
    return false;
}

bool hasRole(const FakeFile& file, const QString& email, const QStringList& roles)
{
    // The owner role is satisfied by the owners list as well as by a permission; email comparison
    // is exact and case-sensitive.
    if (roles.contains(QLatin1String("owner")) && isOwnedBy(file, email))
        return true;
    for (const FakePermission& p : file.permissions)
        if (p.emailAddress == email && roles.contains(p.role))
            return true;
    return false;
}

bool compareTime(const QDateTime& value, const QString& op, const QDateTime& operand)
{
    // A file without this time never matches, even for "!=".
    if (!value.isValid())
        return false;
    const qint64 a = value.toMSecsSinceEpoch();
    const qint64 b = operand.toMSecsSinceEpoch();
    if (op == QLatin1String("="))
        return a == b;
    if (op == QLatin1String("!="))
        return a != b;
    if (op == QLatin1String("<"))
        return a < b;
    if (op == QLatin1String("<="))
        return a <= b;
    if (op == QLatin1String(">"))
        return a > b;
    // Any operator not matched above is treated as ">=".
    return a >= b;
}

bool evaluate(const Node& node, const FakeAccount& account, const FakeFile& file)
{
    switch (node.kind) {
    // Children are evaluated in order, and And and Or stop at the first child that decides the
    // result.
    case Node::Kind::And:
        for (const auto& child : node.children)
            if (!evaluate(*child, account, file))
                return false;
        return true;
    case Node::Kind::Or:
        for (const auto& child : node.children)
            if (evaluate(*child, account, file))
                return true;
        return false;
    case Node::Kind::Not:
        return !evaluate(*node.children.front(), account, file);
    case Node::Kind::SharedWithMe:
        return file.sharedWithMeTime.isValid();
    case Node::Kind::Has: {
        // The field selects the "properties" or "appProperties" object in file.extra, and op holds
        // the key. A missing key or a value that is not a string never matches.
        const QJsonValue value = file.extra.value(node.field).toObject().value(node.op);
        return value.isString() && value.toString() == node.text;
    }
    case Node::Kind::In: {
        // "me" means the account's email. For parents, "root" is replaced by the account's root id
        // instead, and "me" is not translated there.
        const QString who = node.text == QLatin1String("me") ? account.email : node.text;
        if (node.field == QLatin1String("parents")) {
            const QString parent = node.text == QLatin1String("root") ? account.rootId : node.text;
            return file.parents.contains(parent);
        }
        if (node.field == QLatin1String("owners"))
            return isOwnedBy(file, who);
        if (node.field == QLatin1String("writers"))
            return hasRole(file, who, {"owner", "organizer", "fileOrganizer", "writer"});
        // Readers covers every role listed, so writers and owners also count as readers.
        return hasRole(file, who, {"owner", "organizer", "fileOrganizer", "writer", "commenter", "reader"});
    }
    case Node::Kind::Contains:
        if (node.field == QLatin1String("fullText"))
            return fullTextContains(file, node.text);
        if (node.field == QLatin1String("name"))
            return nameContains(file.name, node.text);
        // Only mimeType reaches here, and it matches as a case-insensitive substring.
        return file.mimeType.contains(node.text, Qt::CaseInsensitive);
    case Node::Kind::Compare: {
        // When op is "!=", equal is false, which inverts each equality test below.
        const bool equal = node.op == QLatin1String("=");
        if (node.field == QLatin1String("name"))
            return (file.name == node.text) == equal;
        if (node.field == QLatin1String("mimeType"))
            return (file.mimeType == node.text) == equal;
        if (node.field == QLatin1String("trashed"))
            return (file.trashed == node.flag) == equal;
        if (node.field == QLatin1String("starred"))
            return (file.starred == node.flag) == equal;
        if (node.field == QLatin1String("sharedWithMe"))
            return (file.sharedWithMeTime.isValid() == node.flag) == equal;
        if (node.field == QLatin1String("modifiedTime"))
            return compareTime(file.modifiedTime, node.op, node.time);
        if (node.field == QLatin1String("createdTime"))
            return compareTime(file.createdTime, node.op, node.time);
        if (node.field == QLatin1String("sharedWithMeTime"))
            return compareTime(file.sharedWithMeTime, node.op, node.time);
        // The parser admits only four time fields, so the one left over here is viewedByMeTime.
        return compareTime(file.viewedByMeTime, node.op, node.time);
    }
    }
    return false;
}

// Returns the parents that any file matching node must have one of, or nullopt when no such limit
// can be derived. Not and other kinds give nullopt, since a negation or unrelated test says
// nothing about parents.
std::optional<QStringList> parentsOf(const Node& node)
{
    switch (node.kind) {
    case Node::Kind::In:
        if (node.field == QLatin1String("parents"))
            return QStringList{node.text};
        return std::nullopt;
    case Node::Kind::And:
        // One constrained child of an And is enough, because every child must hold.
        for (const auto& child : node.children)
            if (auto p = parentsOf(*child))
                return p;
        return std::nullopt;
    case Node::Kind::Or: {
        QStringList all;
        for (const auto& child : node.children) {
            auto p = parentsOf(*child);
            // Every branch must be constrained: "'a' in parents or 'b' in parents" gives [a, b],
            // but "'a' in parents or starred = true" gives nullopt.
            if (!p)
                return std::nullopt;
            all += *p;
        }
        return all;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<DriveQuery> DriveQuery::parse(const QString& q, QString* error)
{
    DriveQuery query;
    // A blank query leaves the root null, so it matches every file and yields no candidate
    // parents.
    if (q.trimmed().isEmpty())
        return query;
    std::vector<Token> tokens;
    if (!tokenize(q, &tokens, error))
        return std::nullopt;
    // Cleared before parsing so that Parser::fail, which writes only into an empty string, records
    // the first error.
    error->clear();
    Parser parser(std::move(tokens), error);
    query.m_root = parser.parseAll();
    if (!query.m_root)
        return std::nullopt;
    return query;
}

bool DriveQuery::matches(const FakeAccount& account, const FakeFile& file) const
{
    // A null root means the query is empty, so every file matches.
    return !m_root || evaluate(*m_root, account, file);
}

std::optional<QStringList> DriveQuery::candidateParents() const
{
    // An empty query puts no limit on parents.
    if (!m_root)
        return std::nullopt;
    return parentsOf(*m_root);
}

}  // namespace fakedrive
