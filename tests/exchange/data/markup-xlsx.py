# Writes .xlsx packages by hand: argv[1] with the markup a writer may use in a sheet (prefixed names,
# references, CDATA, comments, single quotes, a line end written as CR LF, the whole grid given as the
# sheet's range); argv[2] the same with its sheet cut off in the middle of a row; argv[3] and argv[4] a sheet
# of shared strings used out of their order (rich text runs, a phonetic reading), the strings in UTF-8 and in
# UTF-16.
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

# Shared strings: the sheet asks for the last one first.
strings = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="3">'
           '<si><t>商品编码</t></si>'
           '<si><r><t>洗</t></r><r><rPr><b/></rPr><t>洁精</t></r><rPh sb="0" eb="1"><t>XI</t></rPh></si>'
           '<si><t xml:space="preserve"> 0901001 </t></si></sst>')
sheet = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
         '<sheetData><row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="s"><v>0</v></c></row>'
         '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>7</v></c></row>'
         '</sheetData></worksheet>')
for name, encoded in ((sys.argv[3], ('<?xml version="1.0" encoding="UTF-8"?>' + strings).encode('utf-8')),
                      (sys.argv[4], ('<?xml version="1.0" encoding="UTF-16"?>' + strings).encode('utf-16'))):
    z = zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="t" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr('xl/worksheets/sheet1.xml', sheet.encode('utf-8'))
    z.writestr('xl/sharedStrings.xml', encoded)
    z.close()
