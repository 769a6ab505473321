<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CommonAppCoreHelper</name>
    <message>
        <source>Fatal error: failed to load the database.</source>
        <translation>Schwerer Fehler: Die Datenbank konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Would you like to erase it (this will clear your downloads list and all %1 data)?</source>
        <translation>Möchten Sie sie löschen (dadurch werden Ihre Download-Liste und alle Daten von %1 gelöscht)?</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The list of downloads is damaged.
%1 has failed to restore it from backup.
Please close all your web browsers and try again.</source>
        <translation>Die Liste der Downloads ist beschädigt.
%1 konnte sie nicht aus der Sicherung wiederherstellen.
Bitte schließen Sie alle Webbrowser und versuchen Sie es erneut.</translation>
    </message>
</context>
</TS>
