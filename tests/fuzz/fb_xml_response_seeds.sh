#!/usr/bin/env bash
# Seeds for fb_xml_response_fuzz: the answers the REST interface gives, and hostile ones.
set -euo pipefail
out=$1
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Users_hasAppPermission_response>1</Users_hasAppPermission_response>\n' >"$out/text"
printf '<video_getUploadLimits_response>\n  <length>1200</length>\n  <size>1048576000</size>\n</video_getUploadLimits_response>\n' >"$out/dictionary"
printf '<friends_get_response list="true">\n  <uid>1</uid>\n  <uid>2</uid>\n</friends_get_response>\n' >"$out/list"
printf '<auth_getSession_response><session_key>k</session_key><uid>7</uid><expires>0</expires><secret>s</secret></auth_getSession_response>' >"$out/session"
printf '<error_response><error_code>102</error_code><error_msg>Session key invalid</error_msg><request_args list="true"><arg><key>method</key><value>pages.isFan</value></arg></request_args></error_response>' >"$out/error"
printf '<r><a/><b><![CDATA[x]]>&amp;&#65;</b></r>' >"$out/mixed"
printf '<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>' >"$out/doctype"
