// The file that takes its name only when whole: a good write replaces the target, and a full disk,
// a cancel or a writer that stops leave the target as it was, with the system's reason, and no
// temporary file behind.
#include "atomic_file.h"
#include "full_disk.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void wholeWriteReplacesTheTarget() {
        QTemporaryDir dir;
        const QString path = WriteTestFile(dir.filePath(QStringLiteral("a.txt")), "old");
        TAtomicFile file;
        QVERIFY(file.Open(path));
        QVERIFY(file.Write("new "));
        QVERIFY(file.Write("text"));
        QCOMPARE(ReadTestFile(path), QByteArray("old")); // nothing shows before the commit
        QVERIFY(file.Commit());
        QCOMPARE(ReadTestFile(path), QByteArray("new text"));
        QCOMPARE(file.Written(), 8);
        QVERIFY(file.Reason().isEmpty());
        QCOMPARE(FilesIn(dir.path()), QStringList{"a.txt"});
    }

    // A full disk under both ways of writing: the target keeps what it held (or stays absent), the
    // commit fails with the system's reason, and no temporary file is left.
    void fullDiskKeepsTheTarget_data() {
        QTest::addColumn<bool>("throughDevice");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("Write, old file") << false << true;
        QTest::newRow("Write, no file") << false << false;
        QTest::newRow("device, old file") << true << true;
        QTest::newRow("device, no file") << true << false;
    }
    void fullDiskKeepsTheTarget() {
        QFETCH(bool, throughDevice);
        QFETCH(bool, targetExists);
        FullDisk disk;
        QVERIFY(disk.Ok());
        const QString path = disk.Path(QStringLiteral("settings.txt"));
        if (targetExists) WriteTestFile(path, "good old settings");
        QVERIFY(disk.Fill(100));
        TAtomicFile file;
        QVERIFY(file.Open(path));
        const QByteArray big(64 * 1024, 'x');
        if (throughDevice) {
            file.Device().write(big); // buffered: the failure shows only at the commit
        } else {
            QVERIFY(!file.Write(big));
            QVERIFY(file.Written() < big.size());
            QVERIFY(!file.Write("more")); // refused after a failure
        }
        QVERIFY(!file.Commit());
        QCOMPARE(file.Reason(), disk.Reason());
        QCOMPARE(ReadTestFile(path),
                 targetExists ? QByteArray("good old settings") : QByteArray("<missing>"));
        QCOMPARE(FilesIn(disk.Path()), targetExists ? QStringList{"settings.txt"} : QStringList{});
    }

    void cancelAndDropKeepTheTarget() {
        QTemporaryDir dir;
        const QString path = WriteTestFile(dir.filePath(QStringLiteral("a.txt")), "old");
        {
            TAtomicFile file;
            QVERIFY(file.Open(path));
            QVERIFY(file.Write("half"));
            file.Cancel();
            QVERIFY(!file.IsOpen());
        }
        {
            TAtomicFile dropped; // ends without a commit, as a run that stops part-way
            QVERIFY(dropped.Open(path));
            QVERIFY(dropped.Write("half"));
        }
        QCOMPARE(ReadTestFile(path), QByteArray("old"));
        QCOMPARE(FilesIn(dir.path()), QStringList{"a.txt"});
    }

    void openFailuresSayWhy() {
        QTemporaryDir dir;
        TAtomicFile file;
        QVERIFY(!file.Open(dir.filePath(QStringLiteral("no/such/folder/a.txt"))));
        QVERIFY2(!file.Reason().isEmpty(), qPrintable(file.Reason()));
        QVERIFY(!file.Open(QString()));
        QCOMPARE(file.Reason(), QStringLiteral("no file name was given"));
        QVERIFY(!file.Commit());
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
