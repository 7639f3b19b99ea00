# Writes two .xlsx packages by hand (argv[1], argv[2]): the first with the markup a writer may use in a
# sheet (prefixed names, references, CDATA, comments, single quotes, a line end written as CR LF, the
# whole grid given as the sheet's range), the
# second with its sheet cut off in the middle of a row.
import sys, zipfile
head = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<x:dimension ref="A1:XFD1048576"/><x:sheetData>')
rows = ('<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>A&amp;B &#x6D17;&#27905;&lt;&gt;&quot;&apos;</x:t></x:is></x:c>'
        '<!-- a comment --><x:c r=\'B1\' t=\'str\'><x:v><![CDATA[x<y&z]]></x:v></x:c>'
        '<x:c r="C1" t="inlineStr"><x:is><x:t xml:space="preserve">第一行\r\n第二行</x:t></x:is></x:c></x:row>'
        '<x:row r="2"><x:c r="A2"><x:v>8.5</x:v></x:c><x:c r="B2"/><x:c r="C2"><x:v>12.800000000000001</x:v></x:c></x:row>')
for name, sheet in ((sys.argv[1], head + rows + '</x:sheetData></x:worksheet>'),
                    (sys.argv[2], head + rows + '<x:row r="3"><x:c r="A3" t="inlineStr"><x:is><x:t>半')):
    z = zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="t" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr('xl/worksheets/sheet1.xml', sheet.encode('utf-8'))
    z.close()
