#include "featconfui.h"
#include "ui_featconfui.h"

#include "bfloat.h"
#include "featuretav8.h"
#include "tavsql.h"
#include "tpreperui.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>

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
        const QSignalBlocker block(ui->featType);
        ui->featType->addItems(featureTAV8::getFeatureTypeStr());
    }
    ui->dbStatusLabel->hide();

    fileDialog = new QFileDialog(this, tr("Загрузка градуировки из файла"), QString(),
                                 tr("DAT (*.dat *.DAT);; All (*.*)"));
    fileDialog->setDirectory(QDir::homePath());

    reperUI = new tpReperUI(this);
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
    open();
    if (feature && sql) {
        featureTarget = feature;
        delete featureEdit;
        featureEdit = new featureTAV8;
        std::unique_ptr<QByteArray> block(feature->getData());
        featureEdit->setData(*block);
        featureId = 0;
        ui->featName->setText(feature->name);
        {
            const QSignalBlocker block(ui->searchEdit);
            ui->searchEdit->clear();
        }
        {
            const QSignalBlocker block(ui->dbFindCB);
            ui->dbFindCB->clear();
        }
        // Selecting the caller's kind only lays the table out: opening changes nothing.
        {
            const QSignalBlocker block(ui->featType);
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
    ui->pushButton->setFocus(Qt::OtherFocusReason);
    if (!setFeature(true)) {
        QMessageBox::warning(this, tr("Ошибка ввода градуировки"),
                             tr("Не верная градуировка!\nПроверьте введённые значения."),
                             QMessageBox::Ok);
        return;
    }
    if (!featureTarget) {
        QMessageBox::critical(this, windowTitle(),
                              tr("Прибор этой градуировки отключён.\nГрадуировка не применена."),
                              QMessageBox::Ok);
        reject();
        return;
    }
    std::unique_ptr<QByteArray> block(featureEdit->getData());
    featureTarget->setData(*block);
    accept();
}

void featconfui::on_pushButton_3_clicked() {}

void featconfui::on_pushButton_4_clicked() {}

void featconfui::needUpd()
{
    disconnect(ui->ratioTable, nullptr, this, nullptr);
    if (!featureEdit)
        return;
    ui->reperTPFrame->setEnabled(false);
    const int kind = selectedKind();
    if (kind >= featureTAV8::featurePolynom && kind <= featureTAV8::featureTable)
        layoutTable(kind);
    connect(ui->ratioTable, &QTableWidget::itemChanged, this, &featconfui::cellEdited);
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
                if (r == 0 && c == 4)
                    setCell(r, c, QStringLiteral("-"), false);
                else
                    setCell(r, c, text(r == 0 ? c : 4 + c));
                break;
            default:
                setCell(r, c, text(2 * c + r));
                break;
            }
        }
    }

    QHeaderView *header = table->horizontalHeader();
    if (kind == featureTAV8::featureTable) {
        header->setSectionResizeMode(QHeaderView::Interactive);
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
    filledTexts = packedTexts();
    filledKind = kind;
}

void featconfui::setCell(int row, int column, const QString &text, bool enabled)
{
    auto *item = new QTableWidgetItem(text);
    if (!enabled)
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsEditable));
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
    reperUI->setResultList(nullptr);
    if (result != QDialog::Accepted || selectedKind() != featureTAV8::featureTable)
        return;
    {
        const QSignalBlocker block(ui->ratioTable);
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

void featconfui::findSqlItem() {}

void featconfui::on_rmDBBtn_clicked() {}

void featconfui::on_saveDBBtn_clicked() {}

void featconfui::on_searchEdit_textChanged(const QString & /*arg1*/) {}

void featconfui::on_addDBBtn_clicked() {}

void featconfui::on_dbFindCB_activated(int /*index*/) {}

void featconfui::on_dbFindCB_currentIndexChanged(int /*index*/) {}
