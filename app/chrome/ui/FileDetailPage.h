#pragma once
// The inspector: the selection's preview, title, Information and Restrictions in a scroll
// area, and the quick-action row at the foot, in the page container's 350-point strip. With
// nothing selected the content hides and the strip stays. The texts and icons are worked out
// once per change notice of the model, never while painting. Main thread only.

#include <QPointer>
#include <QWidget>

class FileDetailPageImage;
class FileDetailPageInformationSection;
class FileDetailPageModel;
class FileDetailPageQuickActionsSection;
class FileDetailPageRestictionsSection;
class FileDetailPageTitleSection;
class QScrollArea;

class FileDetailPage : public QWidget {
    Q_OBJECT

public:
    explicit FileDetailPage(FileDetailPageModel* model, QWidget* parent = nullptr);

    FileDetailPageImage* image() const { return image_; }
    FileDetailPageTitleSection* titleSection() const { return title_; }
    FileDetailPageInformationSection* informationSection() const { return information_; }
    FileDetailPageRestictionsSection* restrictionsSection() const { return restrictions_; }
    FileDetailPageQuickActionsSection* quickActionsSection() const { return quickActions_; }
    // Whether the pane shows a selection at all.
    bool isShowingSelection() const;
    // How often the selection was read since the page was made.
    qint64 selectionReads() const { return selectionReads_; }

private:
    void modelDidChange();

    QPointer<FileDetailPageModel> model_;
    QWidget* content_;
    QScrollArea* scroll_;
    FileDetailPageImage* image_;
    FileDetailPageTitleSection* title_;
    FileDetailPageInformationSection* information_;
    FileDetailPageRestictionsSection* restrictions_;
    FileDetailPageQuickActionsSection* quickActions_;
    qint64 selectionReads_ = 0;
};
