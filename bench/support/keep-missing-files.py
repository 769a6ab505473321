#!/usr/bin/env python3
# The generated downloads' files are not on disk; the program's default
# removes such downloads from the list. Turns that off in the database given.
#   keep-missing-files.py DB
import sqlite3
import sys

db = sqlite3.connect(sys.argv[1])
db.execute("create table if not exists Settings (Name TEXT, Value TEXT, PRIMARY KEY (Name))")
db.execute("insert or replace into Settings(Name, Value) values (?, ?)", ("AutoRemoveDownloadsWithMissingFiles", "0"))
db.commit()
