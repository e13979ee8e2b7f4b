#pragma once
// A content type in the manner of uniform type identifiers: an identifier, its file-name
// extensions and MIME types, a description a user reads, and the types it conforms to.
// Known types come from QMimeDatabase and a small table of our own (abstract types such
// as data, folder and symbolic link, and the private extensions of Google-native
// documents); anything else becomes a dynamic type that carries just its tag.
// A value: cheap to copy, safe to share between threads.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class ContentType {
public:
    // The abstract and well-known types.
    static ContentType item();
    static ContentType content();
    static ContentType data();
    static ContentType directory();
    static ContentType folder();
    static ContentType symbolicLink();
    static ContentType text();
    static ContentType plainText();
    static ContentType image();
    static ContentType audio();
    static ContentType movie();
    static ContentType pdf();

    // The type for a file-name extension (without the dot, any letter case) that conforms
    // to `conformingTo`; a dynamic type when nothing declared fits. Absent for an empty tag.
    static std::optional<ContentType> fromFilenameExtension(const QString& extension,
                                                            const ContentType& conformingTo = data());
    // The same for a MIME type (aliases resolve to their canonical type).
    static std::optional<ContentType> fromMimeType(const QString& mimeType,
                                                   const ContentType& conformingTo = data());
    // A declared type by identifier; absent when none is declared under it.
    static std::optional<ContentType> fromIdentifier(const QString& identifier);

    // An empty value that conforms to nothing; only useful as a placeholder.
    ContentType() = default;

    const QString& identifier() const { return identifier_; }
    // Empty when the type has none.
    QString preferredFilenameExtension() const;
    QString preferredMimeType() const;
    const QStringList& filenameExtensions() const { return extensions_; }
    const QStringList& mimeTypes() const { return mimeTypes_; }
    // What a user reads for the type; empty for dynamic types, which are described by nothing.
    const QString& description() const { return description_; }
    bool isDynamic() const { return dynamic_; }
    bool isValid() const { return !identifier_.isEmpty(); }

    // Reflexive and transitive: every type conforms to itself and to its supertypes.
    bool conformsTo(const ContentType& other) const;
    const QStringList& supertypes() const { return supertypes_; }

    // `name` with the preferred extension appended after a dot, unless the type has none
    // or the name already ends in one of the type's extensions.
    QString appendingPathExtension(const QString& name) const;

    bool operator==(const ContentType& other) const { return identifier_ == other.identifier_; }

private:
    friend struct ContentTypeRegistry;

    QString identifier_;
    QStringList extensions_;
    QStringList mimeTypes_;
    QString description_;
    QStringList supertypes_;  // every type this one conforms to, itself excluded
    bool dynamic_ = false;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::ContentType)
