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
<context>
    <name>SettingsPage</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>GeneralSettings</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
</context>
<context>
    <name>LanguageSettings</name>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Interface language</source>
        <translation>Sprache der Oberfläche</translation>
    </message>
    <message>
        <source>Same as the system</source>
        <translation>Wie im System</translation>
    </message>
</context>
<context>
    <name>DownloadsSettings</name>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Download folder</source>
        <translation>Download-Ordner</translation>
    </message>
</context>
<context>
    <name>BrowserIntegrationSettings</name>
    <message>
        <source>Browser integration</source>
        <translation>Browser-Integration</translation>
    </message>
    <message>
        <source>Catch downloads in the browsers</source>
        <translation>Downloads in den Browsern abfangen</translation>
    </message>
    <message>
        <source>Get the extension for:</source>
        <translation>Die Erweiterung holen für:</translation>
    </message>
</context>
<context>
    <name>BrowserListElement</name>
    <message>
        <source>Let %1 hand downloads over</source>
        <translation>%1 Downloads übergeben lassen</translation>
    </message>
    <message>
        <source>installed</source>
        <translation>installiert</translation>
    </message>
    <message>
        <source>not found on this computer</source>
        <translation>auf diesem Computer nicht gefunden</translation>
    </message>
</context>
<context>
    <name>ConnectionSettings</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
</context>
<context>
    <name>TrafficLimitsSettings</name>
    <message>
        <source>Traffic limits</source>
        <translation>Datenverkehr</translation>
    </message>
</context>
<context>
    <name>SchedulerSettings</name>
    <message>
        <source>Scheduler</source>
        <translation>Zeitplaner</translation>
    </message>
</context>
<context>
    <name>NotificationsSettings</name>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
</context>
<context>
    <name>AntivirusSettings</name>
    <message>
        <source>Antivirus</source>
        <translation>Virenschutz</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Virenscanner</translation>
    </message>
    <message>
        <source>Check every finished download</source>
        <translation>Jeden fertigen Download prüfen</translation>
    </message>
</context>
<context>
    <name>IntegrationSettings</name>
    <message>
        <source>Integration</source>
        <translation>Integration</translation>
    </message>
</context>
<context>
    <name>InterfaceSettings</name>
    <message>
        <source>Interface</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Farbschema</translation>
    </message>
</context>
<context>
    <name>TroubleshootingSettings</name>
    <message>
        <source>Troubleshooting</source>
        <translation>Fehlerbehebung</translation>
    </message>
    <message>
        <source>Turn the log off</source>
        <translation>Protokoll ausschalten</translation>
    </message>
</context>
<context>
    <name>AdvancedSettings</name>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
</context>
</TS>
