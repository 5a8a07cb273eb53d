/*
 * Runs the folder choice. On opening it fills the drive list, selects the drive whose root holds
 * the chosen path and lists that path's folders. Choosing a drive or activating a folder or ".."
 * changes the path, refills the path field and lists again. OK takes whatever the path field
 * holds, including typed text.
 */
#include "pages/folder_dialog.h"

#include "resource_ids.h"

#include "drive_map.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>

CFolderDialog::CFolderDialog(const std::string& path, QWidget* parent)
    : CDialog(QxRes::FolderDialog, parent), Chosen(path) {}

void CFolderDialog::OnInitDialog() {
    if (Chosen.empty())
        Chosen = QDir::currentPath().toStdString();
    auto* drives = Item<QComboBox>(QxCtl::FolderDrive);
    drives->clear();
    int current = -1;
    std::size_t longest = 0;
    for (const char letter : MappedDrives()) {
        // Drives a and b are never listed.
        if (letter == 'a' || letter == 'b')
            continue;
        // A drive with no known root is listed with "/" as its root.
        const std::string root = DriveRoot(letter).value_or("/");
        drives->addItem(QStringLiteral("[-%1-]").arg(QChar::fromLatin1(letter)),
                        QString::fromStdString(root));
        // The drive whose directory holds the path is the one shown as chosen.
        const bool holds = root == "/" || Chosen == root || Chosen.rfind(root + "/", 0) == 0;
        if (holds && root.size() >= longest) {
            longest = root.size();
            current = drives->count() - 1;
        }
    }
    // The index stays -1 when no drive holds the path, so no drive is shown as chosen.
    drives->setCurrentIndex(current);
    Item<QLineEdit>(QxCtl::FolderPath)->setText(QString::fromStdString(Chosen));
    ListFolders();
    connect(drives, &QComboBox::activated, this, [this, drives](int index) {
        const std::string root = drives->itemData(index).toString().toStdString();
        const std::string here = QDir::currentPath().toStdString();
        // With root /home and current directory /home/me, the path becomes /home/me, but with
        // current directory /usr it becomes /home. The root "/" is tested with the prefix "/"
        // rather than "//".
        Chosen = here == root || here.rfind(root == "/" ? "/" : root + "/", 0) == 0 ? here : root;
        Item<QLineEdit>(QxCtl::FolderPath)->setText(QString::fromStdString(Chosen));
        ListFolders();
    });
    // A double click or Enter on a folder opens it.
    connect(Item<QListWidget>(QxCtl::FolderList), &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Enter(item->text()); });
}

void CFolderDialog::ListFolders() {
    auto* list = Item<QListWidget>(QxCtl::FolderList);
    list->clear();
    const QDir dir(QString::fromStdString(Chosen));
    if (!dir.isRoot())
        list->addItem(QStringLiteral(".."));
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        list->addItem(name);
}

void CFolderDialog::Enter(const QString& name) {
    QString path = QString::fromStdString(Chosen);
    if (name == "..") {
        // For /home/me the cut falls at 5 and gives /home, while for /home it falls at 0 and gives
        // "/".
        const qsizetype cut = path.lastIndexOf('/');
        path = cut <= 0 ? QStringLiteral("/") : path.left(cut); // keeps at least the root
    } else {
        path = path.endsWith('/') ? path + name : path + '/' + name;
    }
    Chosen = path.toStdString();
    Item<QLineEdit>(QxCtl::FolderPath)->setText(path);
    ListFolders();
}

void CFolderDialog::OnOK() {
    Chosen = Item<QLineEdit>(QxCtl::FolderPath)->text().toStdString();
    EndDialog(1);
}
