/*
 * Shows a modal information dialog built from a form, reading the application's version and the
 * parent's build properties again at each exec().
 */
#include "appconf.h"
#include "appresources.h"
#include "ui_appconf.h"

#include <QCoreApplication>
#include <QVariant>

appconf::appconf(QWidget *parent, tavSql * /*sql*/) : QDialog(parent), ui(new Ui::appconf)
{
    initAppResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

appconf::~appconf()
{
    delete ui;
}

void appconf::fillInfo()
{
    ui->verLabel->setText(QCoreApplication::applicationVersion());
    QWidget *owner = parentWidget();
    // Without a parent, or with the property unset, the label is cleared, as an invalid QVariant
    // converts to an empty string.
    ui->buildLabel->setText(owner ? owner->property("BUILD_NUMBER").toString() : QString());
    ui->dateLabel->setText(owner ? owner->property("BUILD_DATE").toString() : QString());
}

int appconf::exec()
{
    fillInfo();
    return QDialog::exec();
}

void appconf::on_pushButton_clicked()
{
    close();
}
