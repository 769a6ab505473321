import json
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
print(json.dumps({"bytes": len(data)}))
