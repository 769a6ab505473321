/*
 * Checks the error object that the UI shows and the enumerations it reads by name. An
 * AbstractUiError wraps an AbstractError, and its predicates and texts follow from the code and
 * category together; the tests cover those answers, a clone's independence from its source and the
 * change signal. The last two tests look only at the static meta-object of AbstractDownloadsUi,
 * because names and numbers found there are what code outside C++ depends on. No state is shared
 * between the tests.
 */
#include "abstractuierror.h"

#include "inet/qt/download/abstractdownloadsui.h"

#include <QMetaEnum>
#include <QPointer>
#include <QtTest>
#include <memory>

class TstAbstractUiError : public QObject
{
    Q_OBJECT

private slots:
    // The rows pair codes with categories because neither decides alone: 5 is unwanted behaviour
    // under "AbstractDownloadError" but a plain error under "UrlChecker". Categories are matched
    // with case, so 2 with "urlchecker" is an error that asks for no add-on.
    void predicates_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("unwanted");
        QTest::addColumn<bool>("additionalActions");
        QTest::addColumn<bool>("addon");

        QTest::newRow("no error") << 0 << "AbstractDownloadError" << false << false << false << false;
        QTest::newRow("no error, addon category") << 0 << "UrlChecker" << false << false << false << false;
        // The code is not zero, yet an abort counts as no error. The next two rows show that this
        // holds for exactly this category.
        QTest::newRow("aborted") << 4 << "GenericError" << false << false << false << false;
        QTest::newRow("4 of another category") << 4 << "AbstractDownloadError" << true << false << false << false;
        QTest::newRow("4, category in other case") << 4 << "genericerror" << true << false << false << false;
        QTest::newRow("web page instead") << 5 << "AbstractDownloadError" << true << true << false << false;
        QTest::newRow("further actions") << 7 << "AbstractDownloadError" << true << false << true << false;
        QTest::newRow("5 of the URL checker") << 5 << "UrlChecker" << true << false << false << false;
        QTest::newRow("add-on needed") << 2 << "UrlChecker" << true << false << false << true;
        QTest::newRow("YouTube refused") << 1 << "UrlChecker" << true << false << false << false;
        QTest::newRow("add-on code, other category") << 2 << "urlchecker" << true << false << false << false;
    }

    void predicates()
    {
        QFETCH(int, code);
        QFETCH(QString, category);
        AbstractUiError error(AbstractError(code, category.toStdString(), "src,1"));
        // QTEST compares with the column of that name in the current row, so these names have to
        // match those in predicates_data().
        QTEST(error.hasError(), "hasError");
        QTEST(error.isUnwantedBehaviorError(), "unwanted");
        QTEST(error.isAdditionalActionsRequiredError(), "additionalActions");
        QTEST(error.isAddonInstallationRequiredError(), "addon");
        // QML reads them as properties.
        QTEST(error.property("hasError").toBool(), "hasError");
        QTEST(error.property("isAddonInstallationRequiredError").toBool(), "addon");
    }

    void textsOfTheApplication()
    {
        // An abort has hasError() false, and both texts stay empty to match, leaving the UI
        // nothing to show.
        AbstractUiError aborted(AbstractError(4, "GenericError", "src,1"));
        QVERIFY(aborted.displayTextShort().isEmpty());
        QVERIFY(aborted.displayTextLong().isEmpty());
        AbstractUiError addon(AbstractError(2, "UrlChecker", "src,1"));
        QCOMPARE(addon.displayTextLong(), QStringLiteral("Video downloads require an add-on"));
    }

    void cloneOutlivesItsSource()
    {
        // Held by a unique_ptr so that reset() can destroy the source before the clone is read.
        auto source = std::make_unique<AbstractUiError>(
            AbstractError(5, "AbstractDownloadError", "..\\..\\src\\a.cpp,12", "a web page"));
        // Taken while the source is alive, to compare with the clone's texts after it is gone.
        const QString shortText = source->displayTextShort();
        const QString longText = source->displayTextLong();
        // Without this, two empty texts would compare equal and prove nothing about the clone.
        QVERIFY(!longText.isEmpty());
        // A QPointer turns null if the clone is destroyed, so it would show a clone that went away
        // with its source.
        QPointer<AbstractUiError> clone = source->clone();
        QVERIFY(clone);
        // With no parent, nothing else deletes the clone; the test does so at the end.
        QVERIFY(!clone->parent());
        source.reset();

        QCOMPARE(clone->code(), 5);
        QCOMPARE(clone->category(), QStringLiteral("AbstractDownloadError"));
        QCOMPARE(clone->source(), QStringLiteral("..\\..\\src\\a.cpp,12"));
        QCOMPARE(clone->description(), QStringLiteral("a web page"));
        QCOMPARE(clone->displayTextShort(), shortText);
        QCOMPARE(clone->displayTextLong(), longText);
        QVERIFY(clone->isUnwantedBehaviorError());
        delete clone.data();
    }

    void setErrorReplacesTheWrappedOne()
    {
        AbstractUiError error;
        // The spy has to exist before the first setError(), or that change would not be counted.
        QSignalSpy changed(&error, &QtAbstractError::changed);
        error.setError(AbstractError(7, "AbstractDownloadError", "src,2"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(error.isAdditionalActionsRequiredError());
        // The same code and category with another description is the same error.
        error.setError(AbstractError(7, "AbstractDownloadError", "src,3", "other"));
        QCOMPARE(changed.count(), 1);
    }

    void culpritsListedByNameFromTheMetaObject()
    {
        const QMetaObject& meta = AbstractDownloadsUi::staticMetaObject;
        // indexOfEnumerator() gives -1 for an unknown name, and enumerator(-1) is an invalid
        // QMetaEnum, which the next check catches.
        const QMetaEnum culprits = meta.enumerator(meta.indexOfEnumerator("DownloadsAutoStartPreventerCulprit"));
        QVERIFY(culprits.isValid());
        QVERIFY(!culprits.isFlag());
        QCOMPARE(culprits.keyCount(), 5);
        // Position and number differ: the key at index 0 has the value 4 and the key at index 4
        // has the value 0. Code that lists the keys must ask for value(i) and not use i itself.
        QCOMPARE(culprits.key(0), "AspcUnknown");
        QCOMPARE(culprits.value(0), 4);
        QCOMPARE(culprits.key(4), "AspcNotOnline");
        QCOMPARE(culprits.value(4), 0);
        QStringList order;
        // Collects the keys in declaration order, so the three in the middle are checked too and a
        // reordering fails.
        for (int i = 0; i < culprits.keyCount(); ++i)
            order << QString::fromLatin1(culprits.key(i));
        QCOMPARE(order, (QStringList{"AspcUnknown", "AspcLowBattery", "AspcNetworkRoaming",
                                     "AspcNoAllowedNetworkInterfaceFound", "AspcNotOnline"}));
    }

    void enumerationsCarryTheEngineNumbers()
    {
        const QMetaObject& meta = AbstractDownloadsUi::staticMetaObject;
        // keyToValue() gives -1 for a key it does not know, so a renamed "Sha256" would show up as
        // -1 against Qt's number.
        const auto valueOf = [&meta](const char* enumeration, const char* key) {
            return meta.enumerator(meta.indexOfEnumerator(enumeration)).keyToValue(key);
        };
        // Compared with Qt's own constants, so a number from the UI can be cast to
        // QCryptographicHash::Algorithm.
        QCOMPARE(valueOf("CryptographicHashAlgorithm", "Sha256"), int(QCryptographicHash::Sha256));
        QCOMPARE(valueOf("CryptographicHashAlgorithm", "Sha512"), int(QCryptographicHash::Sha512));
        QCOMPARE(valueOf("DownloadPriority", "DownloadPriorityNormal"), 10);
        // This is bit 30, or 1073741824, which still fits a positive int, the type keyToValue()
        // returns.
        QCOMPARE(valueOf("DownloadFlags", "EnableMediaDownloadToPlayAsap"), 0x40000000);
        QCOMPARE(valueOf("DownloadExportField", "ExportAll"), -1);
        QCOMPARE(valueOf("UiBtEncryptionPolicy", "RequireEncryption"), 2);
    }
};

QTEST_MAIN(TstAbstractUiError)
#include "tst_abstractuierror.moc"
