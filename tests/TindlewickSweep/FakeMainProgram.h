#pragma once
#include <QObject>
#include <QStringList>

// Stands for the main program on the test bus: takes the URLs handed to it.
class FakeMainProgram : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tindlewick.Tindlewick")
public:
    QStringList urls;

public slots:
    Q_SCRIPTABLE void HandleUrl(const QString& url) { urls << url; }
};
