/*
 * Edits one sensor characteristic in a private working copy, so the caller's object is written
 * only when the values pass validation on Apply. The table, the name field and the kind list show
 * that copy. An edit is offered to the model as a whole set of texts, and once accepted, needUpd()
 * redraws the table from what the model kept. Each redraw ends in findSqlItem(), which matches the
 * copy with the library records by id and by data block and sets the database buttons. Values from
 * characteristic files and recalculated fixed points enter through the same table cells. The
 * working copy lives only while the dialog runs, so the handlers that need it check it for null.
 */
#include "featconfui.h"
#include "tavpropkeys.h"
#include "ui_featconfui.h"

#include "bfloat.h"
#include "featurefile.h"
#include "featuretav8.h"
#include "tavsql.h"
#include "tpreperui.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {

constexpr int kTableColumns = featureTAV8::kRatioCount / 2; // 56 pairs
constexpr int kVisibleTableColumns = 7;

struct Layout
{
    int rows;
    int columns;
    QStringList rowHeaders;    // empty: hidden
    QStringList columnHeaders; // empty: hidden
};

Layout layoutOf(int kind)
{
    switch (kind) {
    case featureTAV8::featurePolynom:
        return {2, 5, {QStringLiteral("C0..C4"), QStringLiteral("C5..C9")}, {}};
    case featureTAV8::featureCVD:
        return {1,
                6,
                {},
                {QStringLiteral("R0"), QStringLiteral("A"), QStringLiteral("B"),
                 QStringLiteral("C"), QStringLiteral("Tmin"), QStringLiteral("Tmax")}};
    case featureTAV8::featureITS90:
        return {
            2, 5, {QStringLiteral("Rтт, M, b, c1"), QStringLiteral("A, B, C, D, W(660.323)")}, {}};
    default: {
        QStringList columns;
        for (int c = 1; c <= kTableColumns; ++c)
            columns << QString::number(c);
        return {2, kTableColumns, {QStringLiteral("T, °С"), QStringLiteral("ТЭДС, мВ")}, columns};
    }
    }
}

} // namespace

featconfui::featconfui(QWidget *parent, tavSql *sqlAccess)
    : QDialog(parent), ui(new Ui::featconfui), sql(sqlAccess)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    {
        // Adding the first entry to an empty combo box makes it current and would emit
        // currentIndexChanged. The combo index is used as the kind number throughout, so the order
        // of this list has to match the kind values of featureTAV8.
        const QSignalBlocker quiet(ui->featType);
        ui->featType->addItems(featureTAV8::getFeatureTypeStr());
    }
    ui->dbStatusLabel->hide();

    fileDialog = new QFileDialog(this, tr("Загрузка градуировки из файла"), QString(),
                                 tr("DAT (*.dat *.DAT);; All (*.*)"));
    fileDialog->setDirectory(QDir::homePath());
    if (sql) {
        const QVariant dir = sql->getAppProperty(QLatin1String(tavKeys::kFeatureDir));
        if (dir.isValid() && !dir.toString().isEmpty())
            fileDialog->setDirectory(dir.toString());
        // One file dialog serves both loading and saving, so a choice in either direction updates
        // the remembered directory.
        connect(fileDialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
            const QString dir = QFileInfo(file).absolutePath();
            sql->setAppProperty(QLatin1String(tavKeys::kFeatureDir), dir);
            fileDialog->setDirectory(dir);
        });
    }

    reperUI = new tpReperUI(this);
    // finished is emitted for Apply and Cancel alike, so the working copy is dropped however the
    // run ends.
    connect(this, &QDialog::finished, this, &featconfui::endRun);
}

featconfui::~featconfui()
{
    delete featureEdit;
    delete reperUI;
    delete fileDialog;
    delete ui;
}

int featconfui::show(featureTAV8 *feature)
{
    // open() shows the dialog without blocking, so the widgets have their real sizes when
    // layoutTable() divides the table width into columns; exec() below then does the waiting.
    // Without a feature or a database object no working copy is made, Apply does nothing, and the
    // result is 0.
    open();
    if (feature && sql) {
        featureTarget = feature;
        delete featureEdit;
        featureEdit = new featureTAV8;
        std::unique_ptr<QByteArray> block(feature->getData());
        featureEdit->setData(*block);
        // No record is linked yet, so findSqlItem() looks for one holding the same block. An
        // infoId of -1 equals neither 0 (no record) nor a record id, which forces the description
        // field to be refreshed on the first lookup.
        featureId = 0;
        infoId = -1;
        ui->featName->setText(feature->name);
        {
            const QSignalBlocker quiet(ui->searchEdit);
            ui->searchEdit->clear();
        }
        {
            const QSignalBlocker quiet(ui->dbFindCB);
            ui->dbFindCB->clear();
        }
        // Selecting the caller's kind only lays the table out: opening changes nothing.
        {
            const QSignalBlocker quiet(ui->featType);
            ui->featType->setCurrentIndex(int(featureEdit->indType));
        }
        needUpd();
    }
    return exec() == QDialog::Accepted ? 1 : 0;
}

void featconfui::endRun()
{
    delete featureEdit;
    featureEdit = nullptr;
}

int featconfui::selectedKind() const
{
    return ui->featType->currentIndex();
}

void featconfui::on_pushButton_2_clicked()
{
    reject();
}

void featconfui::on_featType_currentIndexChanged(int /*index*/)
{
    if (!featureEdit)
        return;
    // The table is laid out for the new kind first, and its cells are blank because the working
    // copy is still of the old kind. These blanks are then offered to the model. If it refuses
    // them, the copy keeps its old kind, and selecting that kind again brings the old values back.
    needUpd();
    // Only a kind other than the working copy's is a change; showing its own kind stores nothing.
    if (int(featureEdit->indType) != selectedKind())
        setFeature(false);
    findSqlItem();
}

void featconfui::on_pushButton_clicked()
{
    if (!featureEdit)
        return;
    // Taking the focus away from an open cell editor or the name field commits the typed text, so
    // the validation below sees it.
    ui->pushButton->setFocus(Qt::OtherFocusReason);
    if (!setFeature(true)) {
        QMessageBox::warning(this, tr("Ошибка ввода градуировки"),
                             tr("Не верная градуировка!\nПроверьте введённые значения."),
                             QMessageBox::Ok);
        return;
    }
    // The guarded pointer becomes null if the target was destroyed while the modal loop was
    // running.
    if (!featureTarget) {
        QMessageBox::critical(this, windowTitle(),
                              tr("Прибор этой градуировки отключён.\nГрадуировка не применена."),
                              QMessageBox::Ok);
        reject();
        return;
    }
    std::unique_ptr<QByteArray> block(featureEdit->getData());
    featureTarget->setData(*block);
    // accept() emits finished, and endRun() then deletes featureEdit, so nothing after this call
    // may use the working copy.
    accept();
}

void featconfui::on_pushButton_3_clicked()
{
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setFileMode(QFileDialog::ExistingFile);
    fileDialog->setWindowTitle(tr("Загрузка градуировки из файла"));
    if (fileDialog->exec() != QDialog::Accepted || fileDialog->selectedFiles().isEmpty())
        return;
    featureFile::Content content;
    if (!featureFile::read(fileDialog->selectedFiles().constFirst(), &content)) {
        QMessageBox::warning(this, tr("Ошибка чтения градуировки"),
                             tr("Не верная градуировка в файле!\nВозможно файл повреждён, не "
                                "доступен для чтения или имеет не верный тип."),
                             QMessageBox::Ok);
        return;
    }
    // A change of kind runs on_featType_currentIndexChanged(), which gives the table its new
    // shape. The row and column counts are therefore read only afterwards.
    ui->featType->setCurrentIndex(content.kind);
    // Setting the text from code emits no editingFinished, so the name reaches the working copy
    // with the next set of cells that the model accepts.
    ui->featName->setText(content.name);
    // Cell by cell, as if typed: each change is synchronised, so the model accepts or refuses
    // the file's values exactly as the user's.
    const int rows = ui->ratioTable->rowCount();
    const int columns = ui->ratioTable->columnCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Values are taken row by row: with the five columns of a polynomial, row 1, column 0
            // reads value 5, which is C5. Cells past the end of the file's list are emptied.
            const int k = r * columns + c;
            const QString text = k < content.values.size() ? content.values.at(k) : QString();
            // An accepted setText() rebuilds the table through cellEdited() and needUpd(), which
            // deletes its items. The pointer must be fetched anew for each cell and not kept
            // across iterations.
            QTableWidgetItem *item = ui->ratioTable->item(r, c);
            if (!item)
                setCell(r, c, QString());
            item = ui->ratioTable->item(r, c);
            if (item->text() != text)
                item->setText(text);
        }
    }
}

// Unlike packedTexts(), kinds other than the table give every cell, including the disabled "-" of
// ITS-90. That makes ten values there instead of nine and keeps the row-by-row positions that
// loading relies on.
QStringList featconfui::fileValues() const
{
    const int kind = selectedKind();
    if (kind != featureTAV8::featureTable) {
        QStringList cells;
        for (int r = 0; r < ui->ratioTable->rowCount(); ++r) {
            for (int c = 0; c < ui->ratioTable->columnCount(); ++c) {
                const QTableWidgetItem *item = ui->ratioTable->item(r, c);
                cells << (item ? item->text() : QString());
            }
        }
        return cells;
    }
    // The pairs the model keeps of the table, with their exact values.
    featureTAV8 scratch;
    if (!scratch.setFeature(featureTAV8::featureTable, QString(), packedTexts()))
        return {};
    std::unique_ptr<QByteArray> block(scratch.getData());
    featureTAV8 kept;
    kept.setData(*block);
    QStringList pairs;
    for (int k = 0; k < featureFile::kTablePairs; ++k) {
        const float t = kept.ratio[size_t(2 * k)].value;
        // pairs.at(size - 2) is the last temperature written. Only strictly rising temperatures
        // pass, so with 0, 100, 100, 0 the first two pairs are written and the rest skipped. The
        // loop runs over all slots, and this test also leaves out trailing ones that do not rise;
        // the negated form rejects a NaN too.
        if (k > 0 && !(t > bFloat::str2Float(pairs.at(pairs.size() - 2))))
            continue;
        pairs << featureFile::numberText(t)
              << featureFile::numberText(kept.ratio[size_t(2 * k + 1)].value);
    }
    return pairs;
}

bool featconfui::cellsValid() const
{
    const int kind = selectedKind();
    const QStringList texts = packedTexts();
    // An empty or one-pair table is no characteristic, although the model passes it unchanged.
    if (kind == featureTAV8::featureTable && texts.size() < 4)
        return false;
    // The texts are tried on a throwaway object, so checking them for export leaves the working
    // copy unchanged.
    featureTAV8 scratch;
    return scratch.setFeature(featureTAV8::_featureIndType(kind), ui->featName->text(), texts);
}

void featconfui::on_pushButton_4_clicked()
{
    ui->pushButton_4->setFocus(Qt::OtherFocusReason);
    QByteArray bytes;
    // cellsValid() must come first, as format() is reached only with texts the model accepts. The
    // bytes are complete before a file is chosen, so bad input never gets as far as the file
    // dialog.
    if (!cellsValid() ||
        !featureFile::format(selectedKind(), ui->featName->text(), fileValues(), &bytes)) {
        QMessageBox::warning(this, tr("Ошибка ввода градуировки"),
                             tr("Не верная градуировка!\nПроверьте введённые значения."),
                             QMessageBox::Ok);
        return;
    }
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setWindowTitle(tr("Сохранение градуировки в файл"));
    fileDialog->selectFile(ui->featName->text() + QStringLiteral(".dat"));
    if (fileDialog->exec() != QDialog::Accepted || fileDialog->selectedFiles().isEmpty())
        return;
    if (!featureFile::write(fileDialog->selectedFiles().constFirst(), bytes)) {
        QMessageBox::critical(this, QString(),
                              tr("Ошибка записи в файл!\nВозможно файл занят другим приложением "
                                 "или не доступен для записи."),
                              QMessageBox::Ok);
    }
}

// Redraws the table from the working copy and repeats the library lookup. It runs after every
// accepted edit, so it must not set off edits itself.
void featconfui::needUpd()
{
    // While the cells are being filled, itemChanged must not reach cellEdited(), or each filled
    // cell would count as an edit. Dropping the connection before making it again also keeps it
    // single, however often this runs.
    disconnect(ui->ratioTable, nullptr, this, nullptr);
    if (!featureEdit)
        return;
    ui->reperTPFrame->setEnabled(false);
    const int kind = selectedKind();
    if (kind >= featureTAV8::featurePolynom && kind <= featureTAV8::featureTable)
        layoutTable(kind);
    connect(ui->ratioTable, &QTableWidget::itemChanged, this, &featconfui::cellEdited);
    // Clearing a non-empty search field already runs findSqlItem() through textChanged. An empty
    // field emits nothing, hence the explicit call below.
    ui->searchEdit->setText(QString());
    findSqlItem();
}

void featconfui::layoutTable(int kind)
{
    QTableWidget *table = ui->ratioTable;
    const Layout layout = layoutOf(kind);
    table->clear();
    table->setRowCount(layout.rows);
    table->setColumnCount(layout.columns);
    table->verticalHeader()->setVisible(!layout.rowHeaders.isEmpty());
    table->horizontalHeader()->setVisible(!layout.columnHeaders.isEmpty());
    if (!layout.rowHeaders.isEmpty())
        table->setVerticalHeaderLabels(layout.rowHeaders);
    if (!layout.columnHeaders.isEmpty())
        table->setHorizontalHeaderLabels(layout.columnHeaders);

    // Values are shown only for the working copy's own kind; for any other kind the list stays
    // empty and the cells come out blank.
    const bool own = int(featureEdit->indType) == kind;
    const QStringList strings = own && kind == featureTAV8::featureTable
                                    ? tableTexts()
                                    : (own ? featureEdit->ratioStr : QStringList());
    auto text = [&strings](int i) { return i < strings.size() ? strings.at(i) : QString(); };

    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            switch (kind) {
            case featureTAV8::featurePolynom:
                setCell(r, c, text(5 * r + c));
                break;
            case featureTAV8::featureCVD:
                setCell(r, c, text(c));
                break;
            case featureTAV8::featureITS90:
                // ITS-90 has nine values in ten cells. The spare cell at the end of row 0 is
                // disabled, and row 1 continues at index 4, so its first cell shows value 4 and
                // its last value 8. packedTexts() must skip the same cell.
                if (r == 0 && c == 4)
                    setCell(r, c, QStringLiteral("-"), false);
                else
                    setCell(r, c, text(r == 0 ? c : 4 + c));
                break;
            default:
                // The model holds a table as temperature and EMF in turn: column 3 shows text 6 in
                // the upper row and text 7 in the lower.
                setCell(r, c, text(2 * c + r));
                break;
            }
        }
    }

    QHeaderView *header = table->horizontalHeader();
    if (kind == featureTAV8::featureTable) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        // Seven columns share the width left beside the row headers, less one pixel each: a table
        // 800 wide with a header of 100 gives 700 / 7 - 1 = 99. The remaining columns are reached
        // by scrolling.
        const int width =
            (table->width() - table->verticalHeader()->sizeHint().width()) / kVisibleTableColumns -
            1;
        for (int c = 0; c < layout.columns; ++c)
            table->setColumnWidth(c, width);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ui->reperTPFrame->setEnabled(true);
    } else {
        header->setSectionResizeMode(QHeaderView::Stretch);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // This snapshot is what cellsShowWorkingCopy() compares with later, so it must be taken after
    // the last cell is filled.
    filledTexts = packedTexts();
    filledKind = kind;
}

void featconfui::setCell(int row, int column, const QString &text, bool enabled)
{
    auto *item = new QTableWidgetItem(text);
    if (!enabled)
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsEditable));
    // The table takes ownership of the item and deletes the one it replaces, so earlier pointers
    // to this cell become invalid.
    ui->ratioTable->setItem(row, column, item);
}

QStringList featconfui::tableTexts() const
{
    // The model decides which pairs a table keeps; reading its block back shows exactly those.
    std::unique_ptr<QByteArray> block(featureEdit->getData());
    featureTAV8 kept;
    kept.setData(*block);

    // The texts as typed, when they name the same kept pairs (no rounding of what was typed).
    QStringList typed;
    const QStringList &entered = featureEdit->ratioStr;
    // Pairs with both texts blank are skipped. The typed texts are used only if their count
    // matches the kept ones and each parses to exactly the stored float; a single mismatch falls
    // back to the model's strings for the whole table. A typed 20.50 can thus stay as it is
    // instead of turning into 20.5.
    for (int i = 0; i + 1 < entered.size(); i += 2) {
        if (entered.at(i).trimmed().isEmpty() && entered.at(i + 1).trimmed().isEmpty())
            continue;
        typed << entered.at(i) << entered.at(i + 1);
    }
    if (typed.size() != kept.ratioStr.size())
        return kept.ratioStr;
    for (int i = 0; i < typed.size(); ++i) {
        bool ok = false;
        if (bFloat::str2Float(typed.at(i), &ok) != kept.ratio[size_t(i)].value || !ok)
            return kept.ratioStr;
    }
    return typed;
}

QStringList featconfui::packedTexts() const
{
    const QTableWidget *table = ui->ratioTable;
    auto cell = [table](int r, int c) {
        const QTableWidgetItem *item = table->item(r, c);
        return item ? item->text() : QString();
    };
    QStringList texts;
    switch (selectedKind()) {
    case featureTAV8::featurePolynom:
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 5; ++c)
                texts << cell(r, c);
        break;
    case featureTAV8::featureCVD:
        for (int c = 0; c < 6; ++c)
            texts << cell(0, c);
        break;
    case featureTAV8::featureITS90:
        for (int c = 0; c < 4; ++c)
            texts << cell(0, c);
        for (int c = 0; c < 5; ++c)
            texts << cell(1, c);
        break;
    case featureTAV8::featureTable:
        for (int c = 0; c < table->columnCount() && c < kTableColumns; ++c) {
            const QString t = cell(0, c);
            // The first empty temperature ends the table: with temperatures in columns 1, 2 and 4
            // only the first two pairs are returned. An empty EMF does not end it and is passed on
            // as an empty text.
            if (t.isEmpty())
                break;
            texts << t << cell(1, c);
        }
        break;
    default:
        break;
    }
    return texts;
}

// The kind is compared as well, because between a new choice in the list and the next layout the
// cells still belong to the previous kind. Since packedTexts() stops at the first empty
// temperature, table cells beyond such a gap do not count as edits.
bool featconfui::cellsShowWorkingCopy() const
{
    return featureEdit && filledKind == selectedKind() &&
           int(featureEdit->indType) == selectedKind() && packedTexts() == filledTexts;
}

bool featconfui::showsWorkingCopy() const
{
    return cellsShowWorkingCopy() && ui->featName->text().trimmed() == featureEdit->name;
}

bool featconfui::setFeature(bool apply)
{
    if (!featureEdit)
        return true;
    // Nothing edited: the working copy is already what is shown, and storing the shown texts
    // again would round a decoded table or refit a Callendar-Van Dusen set.
    if (apply && showsWorkingCopy())
        return true;
    // All shown texts are handed over together, never a single cell. With apply false, acceptance
    // leads to a redraw from the model, while a refusal leaves the typed texts in the table for
    // further editing.
    const bool stored = featureEdit->setFeature(featureTAV8::_featureIndType(selectedKind()),
                                                ui->featName->text(), packedTexts());
    if (apply)
        return stored;
    if (stored)
        needUpd();
    return true;
}

void featconfui::cellEdited(QTableWidgetItem * /*item*/)
{
    setFeature(false);
}

void featconfui::on_featName_editingFinished()
{
    if (!featureEdit)
        return;
    // A new name alone changes only the name: the values stay as they are held, not as shown.
    // With a cell edit pending the synchronisation decides; a refused one keeps the typed texts
    // for Apply to reject, instead of a rebuild quietly putting the old values back.
    if (cellsShowWorkingCopy()) {
        featureEdit->name = ui->featName->text().trimmed();
        needUpd();
    } else {
        setFeature(false);
    }
}

void featconfui::on_reperTPBtn_clicked()
{
    if (!featureEdit)
        return;
    QStringList pairs;
    reperUI->setResultList(&pairs);
    const int result = reperUI->exec();
    // The list is a local variable, so the dialog must not keep a pointer to it after this
    // function returns.
    reperUI->setResultList(nullptr);
    if (result != QDialog::Accepted || selectedKind() != featureTAV8::featureTable)
        return;
    {
        // With the signals held back the inserted pairs count as one edit. Otherwise each cell
        // would be synchronised at once, and a new temperature would be offered with the old EMF
        // beside it.
        const QSignalBlocker quiet(ui->ratioTable);
        // The spin box counts from 1 like the column headers: with 3 and two pairs, columns 2 and
        // 3 are filled, headed "3" and "4". Pairs beyond the last column are dropped.
        const int first = ui->reperTPSpin->value() - 1;
        for (int j = 0; 2 * j + 1 < pairs.size(); ++j) {
            const int column = first + j;
            if (column >= ui->ratioTable->columnCount())
                break;
            setCell(0, column, pairs.at(2 * j));
            setCell(1, column, pairs.at(2 * j + 1));
        }
    }
    setFeature(false);
}

// Fields are read by position, so a query passed here must select id, name, date and description
// in this order and already stand on a record.
tavSql::tavSqlItem featconfui::itemOf(const QSqlQuery &query)
{
    tavSql::tavSqlItem item;
    item.id = query.value(0).toInt();
    item.name = query.value(1).toString() + QStringLiteral(" от ") +
                QLocale::system().toString(query.value(2).toDateTime(),
                                           QStringLiteral("dddd dd.MM.yyyy HH:mm"));
    item.info = query.value(3).toString();
    return item;
}

// Uses sql without a null check, as do findRecordByBlock() and recordBlock(); callers have to make
// sure it is set.
bool featconfui::findRecordById(int id, tavSql::tavSqlItem *item) const
{
    if (!sql->db.isOpen())
        return false;
    QSqlQuery query(sql->db);
    if (!query.prepare(QStringLiteral("SELECT feature_id, feature_name, feature_datetime, "
                                      "feature_info FROM feature WHERE feature_id=:feature_id")))
        return false;
    query.bindValue(QStringLiteral(":feature_id"), id);
    if (!query.exec() || tavSql::querySize(&query) < 1 || !query.next())
        return false;
    *item = itemOf(query);
    return true;
}

bool featconfui::findRecordByBlock(tavSql::tavSqlItem *item) const
{
    if (!featureEdit || !sql->db.isOpen())
        return false;
    std::unique_ptr<QByteArray> block(featureEdit->getData());
    // Of several records with the same block the linked one is the one that holds it.
    QSqlQuery query(sql->db);
    // The comparison in ORDER BY gives 1 for the linked record and 0 for others. If records 3, 7
    // and 9 hold the block and 7 is linked, 7 is returned; with no link it is 3, the lowest id.
    if (!query.prepare(QStringLiteral(
            "SELECT feature_id, feature_name, feature_datetime, feature_info FROM feature WHERE "
            "feature_data=:feature_data ORDER BY feature_id=:feature_id DESC, feature_id LIMIT 1")))
        return false;
    query.bindValue(QStringLiteral(":feature_data"), *block);
    query.bindValue(QStringLiteral(":feature_id"), featureId);
    if (!query.exec() || !query.next())
        return false;
    *item = itemOf(query);
    return true;
}

QByteArray featconfui::recordBlock(int id) const
{
    if (!sql->db.isOpen())
        return {};
    QSqlQuery query(sql->db);
    if (!query.prepare(
            QStringLiteral("SELECT feature_data FROM feature WHERE feature_id=:feature_id")))
        return {};
    query.bindValue(QStringLiteral(":feature_id"), id);
    if (!query.exec() || tavSql::querySize(&query) != 1 || !query.next())
        return {};
    return query.value(0).toByteArray();
}

void featconfui::findSqlItem()
{
    if (!sql)
        return;
    // Clearing and refilling the combo box would emit currentIndexChanged and load a record from
    // within the lookup.
    const QSignalBlocker blockCombo(ui->dbFindCB);
    ui->dbFindCB->clear();

    tavSql::tavSqlItem linked;
    tavSql::tavSqlItem holder;
    // An existing link is kept even when its record no longer matches the working copy. Only when
    // that record cannot be found does the link pass to a record with the same block, or to 0 if
    // there is none.
    bool haveLinked = findRecordById(featureId, &linked);
    const bool haveHolder = findRecordByBlock(&holder);
    if (!haveLinked) {
        featureId = haveHolder ? holder.id : 0;
        if (haveHolder) {
            linked = holder;
            haveLinked = true;
        }
    }

    const bool stored = featureId >= 1 && haveLinked;
    // The linked record counts as changed when it does not hold the current block. If record 7 is
    // linked and an edit leaves no match, or one only in record 9, the save button is enabled for
    // 7.
    const bool changed = stored && !(haveHolder && holder.id == linked.id);
    // The description follows the linked record only when that changes: what the user types
    // survives edits of the characteristic, and a new record can be given one.
    const int linkedId = stored ? linked.id : 0;
    if (linkedId != infoId) {
        ui->infoText->setPlainText(stored ? linked.info : QString());
        infoId = linkedId;
    }
    ui->infoText->setEnabled(true);
    if (stored) {
        ui->infoText->setPlaceholderText(tr("Градуировка сохранена в БД"));
        ui->dbFindCB->addItem(linked.name, linked.id);
    } else {
        ui->infoText->setPlaceholderText(tr("Градуировка НЕ сохранена в БД"));
        ui->dbFindCB->addItem(tr("Новая градуировка"), 0);
    }
    ui->dbStatusLabel->setVisible(changed);
    ui->saveDBBtn->setEnabled(changed);
    ui->rmDBBtn->setEnabled(stored);
    ui->addDBBtn->setEnabled(true);
}

void featconfui::on_rmDBBtn_clicked()
{
    if (featureId < 1 || !sql)
        return;
    if (QMessageBox::warning(this, windowTitle(), tr("Вы уверены?"),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!sql->db.isOpen()) {
        featureId = 0;
        findSqlItem();
        return;
    }
    QSqlQuery query(sql->db);
    // The && runs the lambda only after a successful prepare. A statement that deletes no row
    // counts as a failure too, for instance when the record is already gone.
    const bool removed =
        query.prepare(QStringLiteral("DELETE FROM feature WHERE feature_id=:feature_id")) &&
        [&query, this]() {
            query.bindValue(QStringLiteral(":feature_id"), featureId);
            return query.exec() && query.numRowsAffected() > 0;
        }();
    if (!removed) {
        QMessageBox::critical(this, windowTitle(), tr("Ошибка удаления градуировки из БД!"),
                              QMessageBox::Ok);
        findSqlItem();
        return;
    }
    // Only the link is dropped; the values stay in the editor. The lookup may link them at once to
    // another record with the same block.
    featureId = 0;
    findSqlItem();
}

void featconfui::storeInLibrary(bool asNew)
{
    if (!featureEdit || !sql)
        return;
    // Only what was edited is synchronised: storing the shown texts again would round a table
    // that came from an instrument.
    if (!showsWorkingCopy())
        setFeature(false);
    // The block is taken after the synchronisation above, so that it includes accepted edits. An
    // id below 1 from either call means failure, and the previous link is then kept.
    std::unique_ptr<QByteArray> block(featureEdit->getData());
    const QString info = ui->infoText->toPlainText();
    const int id = asNew ? sql->addFeature(block.get(), featureEdit->name, info)
                         : sql->setFeature(block.get(), featureEdit->name, info, featureId);
    if (id < 1) {
        QMessageBox::critical(this, windowTitle(), tr("Ошибка сохранения градуировки в БД!"),
                              QMessageBox::Ok);
    } else {
        featureId = id;
        // The stored description is the one shown.
        infoId = id;
    }
    findSqlItem();
}

void featconfui::on_saveDBBtn_clicked()
{
    storeInLibrary(false);
}

void featconfui::on_addDBBtn_clicked()
{
    storeInLibrary(true);
}

void featconfui::on_searchEdit_textChanged(const QString &arg1)
{
    if (!sql)
        return;
    if (arg1.isEmpty()) {
        findSqlItem();
        return;
    }
    const QSignalBlocker blockCombo(ui->dbFindCB);
    ui->dbFindCB->clear();
    // Terms of one or two characters are not searched. The hint has no id and the counter line has
    // id 0, so loadRecord() ignores both.
    if (arg1.size() < 3) {
        ui->dbFindCB->addItem(tr("Введите не менее 3-х символов"));
        return;
    }
    ui->dbFindCB->addItem(tr("Идёт поиск..."), 0);
    const QVector<tavSql::tavSqlItem> found = sql->findFeature(arg1);
    ui->dbFindCB->clear();
    ui->dbFindCB->addItem(tr("Найдено: ") + QString::number(found.size()), 0);
    for (const tavSql::tavSqlItem &item : found)
        ui->dbFindCB->addItem(item.name, item.id);
}

// activated is emitted even when the current entry is picked again, which currentIndexChanged is
// not. This lets the linked record be reloaded when it is the only entry in the list.
void featconfui::on_dbFindCB_activated(int index)
{
    loadRecord(index);
}

void featconfui::on_dbFindCB_currentIndexChanged(int index)
{
    loadRecord(index);
}

void featconfui::loadRecord(int index)
{
    if (!featureEdit || !sql)
        return;
    const int id = ui->dbFindCB->itemData(index).toInt();
    if (id < 1)
        return;
    const QByteArray block = recordBlock(id);
    if (id == featureId && !block.isEmpty()) {
        std::unique_ptr<QByteArray> own(featureEdit->getData());
        // Loading the linked record again would throw the user's edits away: ask first.
        if ((*own != block || !showsWorkingCopy()) &&
            QMessageBox::warning(this, windowTitle(),
                                 tr("Градуировка изменена, но не сохранена.\nЗагрузить её из "
                                    "БД, отменив изменения?"),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes) {
            // The combo box may still show search results, so it is returned to the linked record.
            findSqlItem();
            return;
        }
    }
    featureId = id;
    // The copy must take the block before the kind is selected below. Otherwise the kind handler
    // would see a difference and offer blank cells to the model over the old values.
    featureEdit->setData(block);
    ui->featName->setText(featureEdit->name);
    ui->featType->setCurrentIndex(int(featureEdit->indType));
    // Selecting a kind that is already current emits nothing, so the table is redrawn explicitly.
    // featureId is set by now, and the lookup at the end finds the loaded record as the linked
    // one.
    needUpd();
}
