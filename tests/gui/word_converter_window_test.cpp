// The window's Word converter: started by the first Word document the open command imports,
// kept running for the next ones, closed after a while unused and with the window.
#include "gui_support.h"

#include "documents/word_import.h"

#include <optional>
#include <QAction>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace rivavez;
using namespace rivavez::test;

namespace {

QStringList bridgePids(const QString &dir)
{
    return QString::fromStdString(readFile(dir + QStringLiteral("/bridges"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ended(const QString &pid)
{
    return QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/") + pid); }, 5000);
}

TEST(WindowWordConverter, KeptBetweenOpensClosedWhenIdleAndWithTheWindow)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // A bridge stand-in: records its pid and answers each request with the document's text.
    const QString bridge = writeFile(d, QStringLiteral("bridge"),
                                     "#!/bin/sh\necho $$ >> '" + d.toStdString() + "/bridges'\necho ready\n"
                                     "while read -r line; do\n"
                                     "  in=$(printf '%s' \"$line\" | cut -f1); out=$(printf '%s' \"$line\" | cut -f3)\n"
                                     "  printf '{\\\\rtf1 %s}' \"$(cat \"$in\")\" > \"$out\"; echo ok\n"
                                     "done\n");
    QFile::setPermissions(bridge, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Program p;
    p.show();
    gui::MainWindow &w = p.w();
    // Ended before the window is, since it hands the window its file chooser back.
    std::optional<FileDialogs> dialogs(std::in_place, w);
    documents::ConverterOptions converter;
    converter.program = QStandardPaths::findExecutable(QStringLiteral("true")).toStdString();
    converter.bridge = bridge.toStdString();
    w.setConverterOptions(converter);
    QAction *open = w.findChild<QAction *>(QStringLiteral("FileOpen"));
    auto openWord = [&](const char *name, const char *text) {
        dialogs->choose({writeFile(d, QString::fromUtf8(name), text)});
        open->trigger();
    };

    openWord("a.docx", "first");
    openWord("b.doc", "second");
    EXPECT_EQ(linesOf(w.editor().text()), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    ASSERT_EQ(bridgePids(d).size(), 1) << "one converter for both";
    EXPECT_TRUE(w.wordConverter().running());

    w.setWordConverterIdleTime(std::chrono::milliseconds(200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.wordConverter().running(); }, 5000));
    EXPECT_TRUE(ended(bridgePids(d)[0]));

    openWord("c.docx", "third");
    EXPECT_EQ(linesOf(w.editor().text()).last(), QStringLiteral("third"));
    ASSERT_EQ(bridgePids(d).size(), 2) << "a fresh one after the idle close";
    w.setWordConverterIdleTime(std::chrono::minutes(3));
    dialogs.reset();
    p.window.reset();
    EXPECT_TRUE(ended(bridgePids(d)[1]));
}

} // namespace
