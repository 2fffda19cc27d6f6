#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What one check of the installation found: passed, with what it saw, or the problem and what
// to do about it.
struct Finding
{
    bool passed = false;
    QString text; // passed: what was seen (may be empty); otherwise the problem
    QString advice; // what to do; empty when passed

    static Finding ok(QString seen = {}) { return {true, std::move(seen), {}}; }
    static Finding problem(QString what, QString advice)
    {
        return {false, std::move(what), std::move(advice)};
    }
};

// The commissioning report: one entry per check, in the order they ran, as text lines for the
// installer or as JSON for a script.
class CheckReport
{
public:
    struct Entry
    {
        QString id; // "serial", "profile", ...: stable, for scripts
        QString title; // "Schnittstelle", "Profil", ...: for the installer
        Finding finding;
    };

    void add(QString id, QString title, Finding finding);

    const QList<Entry> &entries() const { return m_entries; }
    // Whether every check passed.
    bool passed() const;

    // One line per check: "<title>: ok", with what was seen in brackets, or
    // "<title>: <problem> – <what to do>".
    static QString line(const Entry &entry);
    QString text() const;
    // {"ok": <all passed>, "checks": [{"check", "title", "ok", "text", "advice"}, ...]}
    QByteArray json() const;

private:
    QList<Entry> m_entries;
};
