<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh">
<context><name>TstL10n</name><message><source>Hello</source><translation>你好 (zh)</translation></message></context>
</TS>
