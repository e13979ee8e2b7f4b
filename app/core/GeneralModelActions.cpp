#include "app/core/GeneralModel.h"

#include "datalayer/KQProviderItem.h"

#include <QDebug>

void GeneralModel::open(const QList<KQProviderItem>& rows)
{
    qDebug() << "open" << rows.size();
}

void GeneralModel::rename(const QString& identifier, const QString& newName)
{
    qDebug() << "rename" << identifier << newName;
}

void GeneralModel::moveToTrash(const QSet<QString>& identifiers)
{
    qDebug() << "moveToTrash" << identifiers.size();
}

void GeneralModel::putBack(const QSet<QString>& identifiers)
{
    qDebug() << "putBack" << identifiers.size();
}

void GeneralModel::star(const QSet<QString>& identifiers)
{
    qDebug() << "star" << identifiers.size();
}

void GeneralModel::unstar(const QSet<QString>& identifiers)
{
    qDebug() << "unstar" << identifiers.size();
}

void GeneralModel::move(const QSet<QString>& identifiers, const QString& target)
{
    qDebug() << "move" << identifiers.size() << target;
}

void GeneralModel::duplicate(const QSet<QString>& identifiers)
{
    qDebug() << "duplicate" << identifiers.size();
}

void GeneralModel::makeAlias(const QSet<QString>& identifiers)
{
    qDebug() << "makeAlias" << identifiers.size();
}

void GeneralModel::deleteItems(const QSet<KQProviderItem>& rows)
{
    qDebug() << "delete" << rows.size();
}

void GeneralModel::removeFromSharedFolder(const QSet<KQProviderItem>& rows)
{
    qDebug() << "removeFromSharedFolder" << rows.size();
}

void GeneralModel::emptyTrash()
{
    qDebug() << "emptyTrash";
}

void GeneralModel::createNewFolder()
{
    qDebug() << "createNewFolder";
}

void GeneralModel::requestUploadDocuments()
{
    qDebug() << "requestUploadDocuments";
}

void GeneralModel::trashOrPutBack(const QSet<KQProviderItem>& rows)
{
    QSet<QString> identifiers;
    for (const KQProviderItem& row : rows)
        identifiers.insert(row.itemIdentifier);
    if (!rows.isEmpty() && rows.begin()->trashed())
        putBack(identifiers);
    else
        moveToTrash(identifiers);
}
