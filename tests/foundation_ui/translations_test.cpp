#include "common/translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

// Question boxes use Qt's standard buttons; their words must be Portuguese like the rest.
TEST(QtTranslations, StandardButtonsSpeakPortuguese) {
    install_qt_translations(*QCoreApplication::instance());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Cancelar Wizard"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
}
