/*
 * Builds the modal About dialog: the application's title and version on top, then a scrolling list
 * with one row per plug-in entry, then an OK button. Execute creates the box, which reads the
 * entries only while it is constructed, and blocks until the user closes it. Widgets are created
 * without a parent and get their owner from the layout or scroll area that takes them in.
 */
#include "AboutBox.hpp"

#include <vcl/Forms.hpp>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

QLabel *AddLabel(QLayout *layout, const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // Plain text keeps markup in a caller's text from being interpreted: "<b>" is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

QWidget *EntryRow(const TAboutBoxEntry &entry)
{
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("aboutEntry"));
    row->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(row);

    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("aboutEntryImage"));
    // The fixed size keeps the texts of all rows aligned, even when an entry has no image.
    image->setFixedSize(52, 52);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(PixmapFromBitmapBits(entry.ImageBits));
    // A screen reader reads the logo as its entry's title.
    if (!image->pixmap().isNull()) image->setAccessibleName(entry.Title);
    layout->addWidget(image, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    QLabel *title = AddLabel(texts, entry.Title, QStringLiteral("aboutEntryTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    AddLabel(texts, entry.Description, QStringLiteral("aboutEntryDescription"));
    AddLabel(texts,
             entry.IsUnRegistered
                 ? Format(QStringLiteral("%s (unregistered)"), {entry.LicenseStatus})
                 : entry.LicenseStatus,
             QStringLiteral("aboutEntryLicense"));
    AddLabel(texts, entry.SkuName, QStringLiteral("aboutEntrySku"));
    // The labels in texts get the row as their parent only here, when their layout joins the
    // row's.
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

// Empty or undecodable data gives a null pixmap, not an error, so callers test isNull.
QPixmap PixmapFromBitmapBits(const QByteArray &bits)
{
    QPixmap pixmap;
    if (!bits.isEmpty()) pixmap.loadFromData(bits, "BMP");
    return pixmap;
}

TAboutBox::TAboutBox(const std::vector<TAboutBoxEntry> &entries, QWidget *parent) : QDialog(parent)
{
    const QString title =
        Application ? Application->Title() : QApplication::applicationDisplayName();
    setWindowTitle(Format(QStringLiteral("About %s"), {title}));
    resize(520, 420);
    auto *layout = new QVBoxLayout(this);

    const QString version = QApplication::applicationVersion();
    // Without a version the title stands alone, which avoids a trailing space.
    QLabel *own = AddLabel(
        layout, version.isEmpty() ? title : Format(QStringLiteral("%s %s"), {title, version}),
        QStringLiteral("aboutIdeTitle"));
    QFont large = own->font();
    large.setBold(true);
    // A 10 point font becomes 14 point.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    own->setFont(large);
    AddLabel(layout, QStringLiteral("A host for design-time packages and IDE experts."),
             QStringLiteral("aboutIdeDescription"));

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    for (const TAboutBoxEntry &entry : entries)
        listLayout->addWidget(EntryRow(entry));
    // The stretch takes up the spare height, so a few entries stay at the top instead of spreading
    // out.
    listLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    // Lets the list follow the width of the scroll area, so that the labels wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TAboutBox::Execute(const std::vector<TAboutBoxEntry> &entries, QWidget *parent)
{
    const auto box = std::make_unique<TAboutBox>(entries, parent);
    box->exec();
}
