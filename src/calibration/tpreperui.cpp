/*
 * Takes three EMFs typed by the user, has tpReper compute the table and hands it over as texts.
 * Each edit runs updUI, which decides whether Apply is available; Apply reads the fields again,
 * and either warns and stays open or fills the caller's list and accepts. The list is changed only
 * on success.
 */
#include "tpreperui.h"
#include "ui_tpreperui.h"

#include "bfloat.h"
#include "tpreper.h"

#include <QMessageBox>

namespace {

// Microvolts become millivolts with three decimals: zinc's 3437 and 3460 give "3.437-3.460".
QString rangeText(int point)
{
    const tpReper::KeyRange r = tpReper::kKeyRange[point];
    return QStringLiteral("%1-%2")
        .arg(r.firstUv / 1000.0, 0, 'f', 3)
        .arg(r.lastUv / 1000.0, 0, 'f', 3);
}

} // namespace

tpReperUI::tpReperUI(QWidget *parent) : QDialog(parent), ui(new Ui::tpReperUI)
{
    // No connect calls are needed: setupUi links the on_<object>_<signal> slots by name, so
    // renaming a widget or slot on one side only breaks the link at run time, not at build time.
    ui->setupUi(this);
}

tpReperUI::~tpReperUI()
{
    delete ui;
}

// Stops at the first bad field, leaving the later elements of emf unset; use them only after a
// true result.
bool tpReperUI::readFields(float *emf) const
{
    const QLineEdit *fields[tpReper::kPointCount] = {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3};
    for (int p = 0; p < tpReper::kPointCount; ++p) {
        bool ok = false;
        emf[p] = bFloat::str2Float(fields[p]->text(), &ok);
        if (!ok)
            return false;
    }
    return true;
}

void tpReperUI::updUI()
{
    float emf[tpReper::kPointCount];
    bool enable = readFields(emf);
    // Testing enable first keeps the loop from reading elements that a failed readFields left
    // unset.
    for (int p = 0; enable && p < tpReper::kPointCount; ++p)
        enable = emf[p] > 0;
    // Only the sign is checked here; the permitted ranges are checked when Apply is pressed.
    ui->pushButton_2->setEnabled(enable);
}

void tpReperUI::on_pushButton_clicked()
{
    reject();
}

void tpReperUI::on_pushButton_2_clicked()
{
    float emf[tpReper::kPointCount];
    if (!readFields(emf))
        return;
    // Must start empty: getEDSTable leaves it alone when it refuses an input, and emptiness is the
    // only sign of that.
    std::map<unsigned short, float> table;
    tpReper::getEDSTable(emf, table);
    // An EMF outside the tables gives no result: say so and let the user correct it, rather
    // than closing as if the table had been recalculated.
    if (table.empty()) {
        QMessageBox::warning(this, windowTitle(),
                             tr("ТЭДС вне диапазона пересчёта, мВ:\nцинк %1\nалюминий %2\nмедь %3")
                                 .arg(rangeText(tpReper::Zinc), rangeText(tpReper::Aluminium),
                                      rangeText(tpReper::Copper)),
                             QMessageBox::Ok);
        return;
    }
    if (resultList) {
        // Clearing drops the pairs of an earlier run. The map is ordered by temperature, so the
        // pairs come out from 300 up to 1200.
        resultList->clear();
        for (const auto &entry : table)
            *resultList << QString::number(entry.first) << QString::number(entry.second, 'f', 4);
    }
    accept();
}

void tpReperUI::on_lineEdit_textChanged(const QString & /*arg1*/)
{
    updUI();
}

void tpReperUI::on_lineEdit_2_textChanged(const QString & /*arg1*/)
{
    updUI();
}

void tpReperUI::on_lineEdit_3_textChanged(const QString & /*arg1*/)
{
    updUI();
}
