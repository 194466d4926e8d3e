#ifndef APPCONF_H
#define APPCONF_H

#include <QDialog>

class tavSql;

namespace Ui {
class appconf;
}

// The About dialog: emblem, version and build data, a description and the licence notices.
class appconf : public QDialog
{
    Q_OBJECT

public:
    // sql is accepted for the owner's uniform construction; the dialog stores nothing.
    explicit appconf(QWidget *parent = nullptr, tavSql *sql = nullptr);
    ~appconf() override;

    // Version from the application, build number and date from the parent's dynamic properties
    // "BUILD_NUMBER" and "BUILD_DATE".
    void fillInfo();

public slots:
    // Fills the version and build data anew, then runs the dialog modally.
    int exec() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::appconf *ui;
};

#endif // APPCONF_H
