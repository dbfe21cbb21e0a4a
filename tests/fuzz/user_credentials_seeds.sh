#!/usr/bin/env bash
# Seeds for user_credentials_fuzz: a keyed archive of one UserCredentials as XML (the
# binary form is reached by property_list_fuzz's seeds and the fuzzer itself).
set -euo pipefail
out=$1
cat >"$out/archive.plist" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>$archiver</key><string>NSKeyedArchiver</string>
	<key>$version</key><integer>100000</integer>
	<key>$top</key><dict><key>kCredentialsKey</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>$class</key><dict><key>CF$UID</key><integer>4</integer></dict>
			<key>kusername</key><dict><key>CF$UID</key><integer>2</integer></dict>
			<key>kpassword</key><dict><key>CF$UID</key><integer>3</integer></dict>
		</dict>
		<string>pim.user</string>
		<dict><key>NS.string</key><string> pass </string></dict>
		<dict><key>$classname</key><string>UserCredentials</string></dict>
	</array>
</dict>
</plist>
XML
