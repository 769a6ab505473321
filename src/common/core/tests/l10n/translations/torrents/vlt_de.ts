<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context><name>TstL10n</name><message><source>Torrent</source><translation>Torrent-DE</translation></message></context>
</TS>
